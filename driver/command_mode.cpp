// The invocation mode of one command. The build compiles this file once per
// command with TARV_INVOCATION_MODE set, so the mode is fixed in the binary
// and a renamed copy keeps it.
#include "driver/settings.h"

const invocation_mode built_invocation_mode = TARV_INVOCATION_MODE;
