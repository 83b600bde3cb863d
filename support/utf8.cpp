/*
 * Keeps the locale's facts in one static updated in place, so references returned earlier show
 * later changes.
 */
#include "support/utf8.h"

#include <langinfo.h>
#include <cstdlib>
#include <cstring>

const character_locale& current_character_locale() {
  static character_locale facts = {false, false, 0};
  static const char* read_for = nullptr;
  const char* codeset = nl_langinfo(CODESET);
  // Generation 0 forces the first read, even were codeset null.
  if (codeset != read_for || facts.generation == 0) {
    facts.multibyte = MB_CUR_MAX > 1;
    facts.utf8 = codeset && strcmp(codeset, "UTF-8") == 0;
    facts.generation++;
    read_for = codeset;
  }
  return facts;
}
