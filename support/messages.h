// Message catalogue access: every text the program shows is looked up in the
// "vornel" domain before use.
#pragma once
#include <libintl.h>
#include <clocale>

inline constexpr const char message_domain[] = "vornel";

// Translation of a message text (LC_MESSAGES).
#define _(msgid) dcgettext(message_domain, msgid, LC_MESSAGES)
// Marks a text for the catalogue without translating it here.
#define N_(msgid) msgid
