// PLACEHOLDER until the unit is built: just enough to link and run.
#include "support/basename.h"
#include <cstring>
const char* base_name(const char* p) { const char* s = strrchr(p, '/'); return s ? s + 1 : p; }
