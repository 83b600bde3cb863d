// tarv_slow_fs: a read-only FUSE passthrough that waits a set time in every
// lookup, standing in for a network file system or a slow disk in the
// benchmarks. Like most FUSE servers it answers many requests at once;
// with one-at-a-time it answers them in turn, as the clients of sshfs and
// rclone do (sixteen threads doing lstat there take as long as one).
//
//   tarv_slow_fs SOURCE MOUNTPOINT DELAY_US [one-at-a-time] [FUSE OPTIONS]
//
// Every status request (the kernel's lookup of a name, and its getattr)
// sleeps DELAY_US microseconds and then answers from SOURCE. Entries and
// attributes are not cached by the kernel, so every run waits again.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string source;
long delay_us = 0;
bool one_at_a_time = false;
std::mutex answering;

std::string real_path(const char* path) { return source + path; }

void wait_a_while() {
  struct timespec pause = {delay_us / 1000000, (delay_us % 1000000) * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void* start(struct fuse_conn_info*, struct fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  return nullptr;
}

int get_attributes(const char* path, struct stat* status, struct fuse_file_info*) {
  std::unique_lock<std::mutex> turn(answering, std::defer_lock);
  if (one_at_a_time) turn.lock();
  wait_a_while();
  return lstat(real_path(path).c_str(), status) == 0 ? 0 : -errno;
}

int read_link(const char* path, char* buffer, size_t size) {
  ssize_t length = readlink(real_path(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int read_directory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
                   struct fuse_file_info*, enum fuse_readdir_flags) {
  DIR* dir = opendir(real_path(path).c_str());
  if (!dir) return -errno;
  while (struct dirent* member = readdir(dir)) {
    struct stat type = {};
    type.st_ino = member->d_ino;
    type.st_mode = static_cast<mode_t>(DTTOIF(member->d_type));
    fill(buffer, member->d_name, &type, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  closedir(dir);
  return 0;
}

int open_file(const char* path, struct fuse_file_info* info) {
  if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  int fd = open(real_path(path).c_str(), info->flags);
  if (fd < 0) return -errno;
  info->fh = static_cast<uint64_t>(fd);
  return 0;
}

int read_file(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* info) {
  ssize_t length = pread(static_cast<int>(info->fh), buffer, size, offset);
  return length < 0 ? -errno : static_cast<int>(length);
}

int release_file(const char*, struct fuse_file_info* info) {
  close(static_cast<int>(info->fh));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: tarv_slow_fs SOURCE MOUNTPOINT DELAY_US [one-at-a-time] [FUSE OPTIONS]\n");
    return 2;
  }
  char* resolved = realpath(argv[1], nullptr);
  if (!resolved) {
    std::perror(argv[1]);
    return 1;
  }
  source = resolved;
  free(resolved);
  delay_us = std::strtol(argv[3], nullptr, 10);
  int options = 4;
  if (argc > 4 && std::strcmp(argv[4], "one-at-a-time") == 0) {
    one_at_a_time = true;
    options = 5;
  }

  struct fuse_operations operations = {};
  operations.init = start;
  operations.getattr = get_attributes;
  operations.readlink = read_link;
  operations.readdir = read_directory;
  operations.open = open_file;
  operations.read = read_file;
  operations.release = release_file;

  // Enough threads that the server, not its thread count, sets the pace.
  std::vector<char*> fuse_argv = {argv[0], argv[2], const_cast<char*>("-o"),
                                  const_cast<char*>("ro,default_permissions,max_threads=256,"
                                                    "max_idle_threads=256")};
  for (int i = options; i < argc; i++) fuse_argv.push_back(argv[i]);
  return fuse_main(static_cast<int>(fuse_argv.size()), fuse_argv.data(), &operations, nullptr);
}
