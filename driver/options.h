// Option and environment decoding.
#pragma once

// Fills settings from the invocation mode, the environment and the command
// line; returns the index of the first operand. May end the process.
int parse_command_line(int argc, char** argv);
