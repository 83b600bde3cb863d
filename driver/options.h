// Option and environment decoding.
#pragma once
#include "driver/settings.h"

// Fills settings from the invocation mode, the environment and the command
// line; returns the index of the first operand. May end the process.
int parse_command_line(int argc, char** argv);

// The name of the command built with mode: "tarv", "mavo" or "zelt".
const char* command_name_of(invocation_mode mode);
