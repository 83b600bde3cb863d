// PLACEHOLDER until the unit is built: just enough to link and run.
#include "driver/usage.h"
#include <cstdlib>
void show_usage(int status) { exit(status); }
void print_version_text(FILE*, const char*, const char*, const char*, const char*) {}
