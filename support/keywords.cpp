// PLACEHOLDER until the unit is built: just enough to link and run.
#include "support/keywords.h"
#include <cstring>
void (*keyword_failure_hook)() = nullptr;
int match_keyword(const char* a, const char* const* w, const void*, size_t) { for (int i = 0; w[i]; i++) if (!strcmp(a, w[i])) return i; return -1; }
int match_keyword_nocase(const char* a, const char* const* w, const void* v, size_t s) { return match_keyword(a, w, v, s); }
int keyword_or_die(const char*, const char* a, const char* const* w, const void* v, size_t s, bool, void (*h)()) { int r = match_keyword(a, w, v, s); if (r < 0) h(); return r; }
void report_bad_keyword(const char*, const char*, int) {}
void list_valid_keywords(const char* const*, const void*, size_t) {}
const char* keyword_for_value(const void* v, const char* const* w, const void* vals, size_t s) { for (int i = 0; w[i]; i++) if (!memcmp(v, static_cast<const char*>(vals) + i * s, s)) return w[i]; return nullptr; }
