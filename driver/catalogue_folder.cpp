#include "driver/catalogue_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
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

namespace {

// The language of a locale name (its letters before '_', '.' or '@'),
// or an empty view when the name is not of the plain form whose language
// is those two or three lower-case letters.
size_t language_length(const char* name, size_t length) {
  size_t letters = 0;
  while (letters < length && name[letters] >= 'a' && name[letters] <= 'z') letters++;
  bool ends = letters == length || strchr("_.@", name[letters]);
  return ends && (letters == 2 || letters == 3) ? letters : 0;
}

bool is_shipped(const char* shipped, const char* language, size_t length) {
  for (const char* p = shipped; *p != '\0';) {
    size_t word = strcspn(p, " ");
    if (word > 0 && language_length(p, word) == length && memcmp(p, language, length) == 0)
      return true;
    p += word + (p[word] == ' ');
  }
  return false;
}

// Whether the name (length bytes) may be served: a plain name by a shipped
// catalogue of its language, any other but "C" and "POSIX" perhaps.
bool may_serve(const char* shipped, const char* name, size_t length) {
  if (length == 0) return false;
  auto named = [&](const char* word) {
    size_t n = strlen(word);
    return length >= n && memcmp(name, word, n) == 0 && (length == n || strchr(".@", name[n]));
  };
  if (named("C") || named("POSIX")) return false;
  size_t language = language_length(name, length);
  return language == 0 || is_shipped(shipped, name, language);
}

}  // namespace

bool shipped_catalogue_may_serve(const char* shipped, const char* language_list,
                                 const char* const* locale_names) {
  if (language_list) {
    for (const char* p = language_list; *p != '\0';) {
      size_t entry = strcspn(p, ":");
      if (may_serve(shipped, p, entry)) return true;
      p += entry + (p[entry] == ':');
    }
  }
  for (const char* const* name = locale_names; *name; name++)
    if (may_serve(shipped, *name, strlen(*name))) return true;
  return false;
}

bool catalogue_may_serve_run() {
  const char* messages = setlocale(LC_MESSAGES, nullptr);
  const char* time = setlocale(LC_TIME, nullptr);
  const char* const locale_names[] = {messages ? messages : "", time ? time : "", nullptr};
  return shipped_catalogue_may_serve(TARV_CATALOGUE_LANGUAGES, getenv("LANGUAGE"), locale_names);
}
