// PLACEHOLDER until the unit is built: just enough to link and run.
#include "entries/sort.h"
void sort_entries() {}
int by_name(const file_entry*, const file_entry*) { return 0; }
int by_extension(const file_entry*, const file_entry*) { return 0; }
int by_mtime(const file_entry*, const file_entry*) { return 0; }
int by_ctime(const file_entry*, const file_entry*) { return 0; }
int by_atime(const file_entry*, const file_entry*) { return 0; }
int by_size(const file_entry*, const file_entry*) { return 0; }
int by_version(const file_entry*, const file_entry*) { return 0; }
