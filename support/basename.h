// The last component of a path.
#pragma once

// Pointer into path at its last component; "/" for a path of slashes only.
// The path must not end with a slash unless it is all slashes.
const char* base_name(const char* path);
