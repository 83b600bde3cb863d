// PLACEHOLDER until the unit is built: just enough to link and run.
#include "driver/options.h"
#include "driver/settings.h"
#include "support/block_size.h"
int parse_command_line(int, char**) { settings.layout = layout_single_column; settings.name_quoting = copy_quote_options(nullptr); settings.header_quoting = copy_quote_options(nullptr); resolve_block_size(nullptr, false, &settings.listing_block_size); return 1; }
