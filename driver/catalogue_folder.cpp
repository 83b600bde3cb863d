#include "driver/catalogue_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

static bool is_folder(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

const char* catalogue_folder_for(const char* binary_path, const char* const* relative_candidates,
                                 const char* fallback) {
  const char* slash = strrchr(binary_path, '/');
  if (!slash) return fallback;
  size_t folder_length = static_cast<size_t>(slash - binary_path) + 1;
  for (const char* const* candidate = relative_candidates; *candidate; candidate++) {
    size_t candidate_size = strlen(*candidate) + 1;
    auto* path = static_cast<char*>(alloc_or_die(folder_length + candidate_size));
    memcpy(path, binary_path, folder_length);
    memcpy(path + folder_length, *candidate, candidate_size);
    if (is_folder(path)) return path;
    free(path);
  }
  return fallback;
}

// The kernel's link to the running binary names it wherever it was started
// from, through symbolic links and relative paths alike; argv[0] does not.
const char* running_catalogue_folder() {
  static const char* const relative_candidates[] = {TARV_RELATIVE_LOCALEDIR,
                                                    TARV_BUILD_RELATIVE_LOCALEDIR, nullptr};
  static const char* folder = nullptr;  // kept, so that it is never a leak
  if (folder) return folder;
  char binary[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", binary, sizeof binary);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof binary) return folder = TARV_LOCALEDIR;
  binary[length] = '\0';
  return folder = catalogue_folder_for(binary, relative_candidates, TARV_LOCALEDIR);
}
