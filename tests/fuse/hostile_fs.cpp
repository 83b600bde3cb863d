// tarv_hostile_fs: a read-only FUSE file system serving a fixed tree of
// what other systems may hand over but a local file system cannot hold:
// member names of 256 to 1,024 bytes (NTFS and SMB names of 255 UTF-16
// characters are up to 765 bytes of UTF-8; FUSE passes 1,024) and block
// counts near 2^64. The end-to-end tests list it.
//
//   tarv_hostile_fs MOUNTPOINT [FUSE OPTIONS]
//
//   /long     a file of each name length (1, 255, 256, 300, 765 and 1,024
//             bytes), a link of 1,024 bytes to the short one, and a
//             directory of 300 bytes holding a file of 1,024
//   /blocks   "huge" of 2^64 - 1 blocks and "small" of 8
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct node {
  std::string path;    // from the root, "/" first
  std::string parent;  // the parent's path
  mode_t mode;
  uint64_t blocks;
  std::string link_target;
};

std::vector<node> tree;
constexpr time_t fixed_time = 1583280000;  // 2020-03-04 00:00:00 UTC

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += piece;
  return text;
}

void add(const std::string& parent, const std::string& name, mode_t mode, uint64_t blocks = 0,
         const std::string& link_target = "") {
  std::string path = (parent == "/" ? "" : parent) + "/" + name;
  tree.push_back({path, parent, mode, blocks, link_target});
}

void make_tree() {
  tree.push_back({"/", "", S_IFDIR | 0755, 0, ""});
  add("/", "long", S_IFDIR | 0755);
  add("/long", "s", S_IFREG | 0644);
  for (int length : {255, 256, 300, 1024})
    add("/long", std::string(static_cast<size_t>(length), static_cast<char>('a' + length % 23)),
        S_IFREG | 0644);
  add("/long", repeated("\xe6\x97\xa5", 255), S_IFREG | 0644);  // 255 times U+65E5
  add("/long", std::string(1024, 'l'), S_IFLNK | 0777, 0, "s");
  std::string directory(300, 'e');
  add("/long", directory, S_IFDIR | 0755);
  add("/long/" + directory, std::string(1024, 'f'), S_IFREG | 0644);
  add("/", "blocks", S_IFDIR | 0755);
  add("/blocks", "huge", S_IFREG | 0644, UINT64_MAX);
  add("/blocks", "small", S_IFREG | 0644, 8);
}

const node* find(const char* path) {
  for (const node& each : tree)
    if (each.path == path) return &each;
  return nullptr;
}

void* start(struct fuse_conn_info*, struct fuse_config* config) {
  config->use_ino = 1;
  return nullptr;
}

int get_attributes(const char* path, struct stat* status, struct fuse_file_info*) {
  const node* found = find(path);
  if (!found) return -ENOENT;
  memset(status, 0, sizeof *status);
  status->st_ino = static_cast<ino_t>(found - tree.data() + 1);
  status->st_mode = found->mode;
  status->st_nlink = S_ISDIR(found->mode) ? 2 : 1;
  status->st_uid = getuid();
  status->st_gid = getgid();
  status->st_size = static_cast<off_t>(found->link_target.size());
  status->st_blocks = static_cast<blkcnt_t>(found->blocks);
  status->st_atim = status->st_mtim = status->st_ctim = {fixed_time, 0};
  return 0;
}

int read_link(const char* path, char* buffer, size_t size) {
  const node* found = find(path);
  if (!found || !S_ISLNK(found->mode)) return -EINVAL;
  strncpy(buffer, found->link_target.c_str(), size - 1);
  buffer[size - 1] = '\0';
  return 0;
}

int read_directory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
                   struct fuse_file_info*, enum fuse_readdir_flags) {
  const node* directory = find(path);
  if (!directory || !S_ISDIR(directory->mode)) return -ENOTDIR;
  for (const char* dot : {".", ".."}) fill(buffer, dot, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const node& each : tree) {
    if (each.parent != directory->path) continue;
    struct stat type = {};
    type.st_ino = static_cast<ino_t>(&each - tree.data() + 1);
    type.st_mode = each.mode & S_IFMT;
    std::string name = each.path.substr(each.path.rfind('/') + 1);
    fill(buffer, name.c_str(), &type, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tarv_hostile_fs MOUNTPOINT [FUSE OPTIONS]\n");
    return 2;
  }
  make_tree();
  struct fuse_operations operations = {};
  operations.init = start;
  operations.getattr = get_attributes;
  operations.readlink = read_link;
  operations.readdir = read_directory;
  std::vector<char*> fuse_argv = {argv[0], argv[1], const_cast<char*>("-f"), const_cast<char*>("-s"),
                                  const_cast<char*>("-o"), const_cast<char*>("ro,default_permissions")};
  for (int i = 2; i < argc; i++) fuse_argv.push_back(argv[i]);
  return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &operations, nullptr);
}
