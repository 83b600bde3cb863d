// The one rule for joining a directory path and a name.
#pragma once
#include <cstddef>

// Writes the first parent_length bytes of parent and name into buffer,
// with exactly one slash where they meet: a slash on both sides loses one,
// a slash on neither side is added, and an empty parent adds nothing.
// buffer has room for parent_length + strlen(name) + 2 bytes; returns it.
char* join_path_into(char* buffer, const char* parent, size_t parent_length, const char* name);
