/*
 * Tests the locale's codeset name by exact, case-sensitive comparison: "utf8" gives false.
 */
#include "support/utf8.h"

#include <langinfo.h>
#include <cstring>

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && strcmp(codeset, "UTF-8") == 0;
}
