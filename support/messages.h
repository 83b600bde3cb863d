// Message catalogue access: every text the program shows is looked up in the
// "vornel" domain before use.
#pragma once
#include <libintl.h>
#include <clocale>

inline constexpr const char message_domain[] = "vornel";

// Whether a catalogue may hold translations for the languages of the run.
// Start-up clears it when none can (a language the program has no
// catalogue for): the texts then stay as written, and no catalogue is
// looked for, which gettext would do under each name of the language.
inline bool catalogues_apply = true;

// Translation of msgid for category (LC_MESSAGES or LC_TIME). Like
// dcgettext, it keeps the formats of msgid for the compiler to check.
__attribute__((format_arg(1))) inline const char* translated(const char* msgid, int category) {
  return catalogues_apply ? dcgettext(message_domain, msgid, category) : msgid;
}

// Translation of a message text (LC_MESSAGES).
#define _(msgid) translated(msgid, LC_MESSAGES)
// Marks a text for the catalogue without translating it here.
#define N_(msgid) msgid
