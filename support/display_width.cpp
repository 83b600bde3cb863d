// PLACEHOLDER until the unit is built: just enough to link and run.
#include "support/display_width.h"
int display_width(const char*, int length, int) { return length; }
