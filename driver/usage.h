// The usage, try-help and version texts.
#pragma once

// Status 0: the usage text on stdout; otherwise the try-help line on stderr.
// Then exits with status.
[[noreturn]] void show_usage(int status);

// The version block, put through the writer of standard output; the
// authors' names are looked up in the catalogue like the texts around them.
void print_version_text(const char* command_name, const char* package_name,
                        const char* version_text, const char* authors);
