/*
 * Holds the shared byte count and makes stdout fully buffered.
 */
#include "output/stdout_writer.h"

int64_t output_offset = 0;

// Static because stdio keeps using it until exit.
static char stdout_buffer[64 * 1024];

void buffer_stdout() { setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer); }
