/*
 * The two arrays match by index, so a new style goes into both, before the null.
 */
#include "support/quoting_style_words.h"

#include "support/quote.h"

const char* const quoting_style_words[] = {
    "literal", "shell", "shell-always", "c", "escape", "locale", "clocale", nullptr,
};

const int32_t quoting_style_values[] = {
    style_literal, style_shell, style_shell_always, style_c,
    style_escape,  style_locale, style_clocale,
};
