// Listings of a FUSE file system serving what a local file system cannot
// hold (tests/fuse/hostile_fs.cpp): names of up to 1,024 bytes, block
// counts near 2^64. Each listing is checked on every lookup path: as
// built, with every lookup queued and sent through the ring, and queued
// with the ring refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// The hostile file system mounted on a fresh folder of /tmp for the life
// of the object; skip_reason says why it could not be.
class hostile_mount {
 public:
  hostile_mount() {
#ifndef HOSTILE_FS
    skip_reason_ = "built without libfuse3";
#else
    int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
      skip_reason_ = std::string("mounting a FUSE file system needs /dev/fuse: ") + strerror(errno);
      return;
    }
    close(fuse);
    if (!running_as_root() && access("/usr/bin/fusermount3", X_OK) != 0 &&
        access("/bin/fusermount3", X_OK) != 0) {
      skip_reason_ = "mounting a FUSE file system as another user than root needs fusermount3";
      return;
    }
    char pattern[] = "/tmp/tarv-e2e-fuse-XXXXXX";
    if (!mkdtemp(pattern)) {
      skip_reason_ = std::string("mkdtemp: ") + strerror(errno);
      return;
    }
    point_ = pattern;
    server_ = fork();
    if (server_ == 0) {
      execl(HOSTILE_FS, HOSTILE_FS, point_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    wait_until_mounted();
#endif
  }

  ~hostile_mount() {
    if (mounted_) {
      if (running_as_root())
        umount2(point_.c_str(), MNT_DETACH);
      else
        run_fusermount_unmount();
    }
    if (server_ > 0) {
      if (!mounted_) kill(server_, SIGTERM);
      while (waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (!point_.empty()) rmdir(point_.c_str());
  }

  const std::string& skip_reason() const { return skip_reason_; }
  std::string path(const std::string& relative) const { return point_ + "/" + relative; }

 private:
  // The server mounts in the background; the mount shows as the folder
  // changing device. Ten seconds is far more than it takes.
  void wait_until_mounted() {
    struct stat parent;
    stat("/tmp", &parent);
    for (int tries = 0; tries < 1000; tries++) {
      struct stat status;
      if (stat(point_.c_str(), &status) == 0 && status.st_dev != parent.st_dev) {
        mounted_ = true;
        return;
      }
      int wait_status;
      if (waitpid(server_, &wait_status, WNOHANG) == server_) {
        server_ = -1;
        skip_reason_ = "the FUSE server could not mount its file system here";
        return;
      }
      struct timespec pause = {0, 10000000};
      nanosleep(&pause, nullptr);
    }
    skip_reason_ = "the FUSE file system did not appear within ten seconds";
  }

  void run_fusermount_unmount() const {
    pid_t pid = fork();
    if (pid == 0) {
      execlp("fusermount3", "fusermount3", "-u", "-z", point_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    while (pid > 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  std::string skip_reason_;
  std::string point_;
  pid_t server_ = -1;
  bool mounted_ = false;
};

// The lookup paths a listing can take: as built, every lookup queued and
// sent through the ring, and queued with the ring refused by the fault
// library (which the sanitizers leave out).
std::vector<std::vector<std::string>> lookup_paths() {
  std::vector<std::vector<std::string>> paths = {{}, {"TARV_BATCH_LOOKUPS=1"}};
#ifndef TARV_SANITIZED
  paths.push_back({"TARV_BATCH_LOOKUPS=1", std::string("LD_PRELOAD=") + FAULT_LIBRARY,
                   "TARV_FAULTS=ring_setup=any:ENOSYS"});
#endif
  return paths;
}

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += piece;
  return text;
}

void check_on_every_path(const hostile_mount& mount, const std::vector<expected_run>& rows) {
  for (const std::vector<std::string>& env : lookup_paths()) {
    SCOPED_TRACE(env.empty() ? "as built" : env.back());
    for (const expected_run& row : rows) {
      SCOPED_TRACE(row.args[0]);
      run_options options;
      options.cwd = mount.path("");
      options.env = env;
      run_result result = run_tarv(row.args, options);
      EXPECT_EQ(result.out, row.out);
      EXPECT_EQ(result.err, row.err);
      EXPECT_EQ(result.status, row.status);
    }
  }
}

TEST(HostileFileSystem, NamesOfEveryLengthListWhole) {
  hostile_mount mount;
  if (!mount.skip_reason().empty()) GTEST_SKIP() << mount.skip_reason();
  const std::string n255(255, 'c'), n256(256, 'd'), n300(300, 'b'), n1024(1024, 'm');
  const std::string link(1024, 'l'), directory(300, 'e'), inner(1024, 'f');
  const std::string n765 = repeated("\xe6\x97\xa5", 255);
  const std::vector<std::string> sorted = {n300, n255, n256, directory, link, n1024, "s", n765};
  std::string names_only;
  for (const std::string& name : sorted) names_only += name + "\n";
  std::string classified;
  for (const std::string& name : sorted)
    classified += name + (name == directory ? "/" : name == link ? "@" : "") + "\n";
  // The inodes are the tree's node numbers.
  const int inodes[] = {6, 4, 5, 10, 9, 7, 3, 8};
  std::string long_lines = "total 0\n", numbered = "total 0\n", colored;
  for (size_t i = 0; i < sorted.size(); i++) {
    const std::string& name = sorted[i];
    std::string mode = name == directory ? "drwxr-xr-x    2 " : name == link ? "lrwxrwxrwx    1 "
                                                                            : "-rw-r--r--    1 ";
    std::string size = name == link ? "1" : "0";
    long_lines += mode + owner_and_group() + "       " + size + " Mar  4  2020 " + name +
                  (name == link ? " -> s" : "") + "\n";
    std::string inode = std::to_string(inodes[i]);
    numbered += std::string(7 - inode.size(), ' ') + inode + "    0 " + name + "\n";
    std::string color = name == directory ? "01;34" : name == link ? "01;36" : "0";
    colored += (i == 0 ? "\033[0m" : "") + std::string("\033[") + color + "m" + name + "\033[0m\n";
  }
  check_on_every_path(mount, {
      {{"-1", "long"}, names_only, "", 0},
      {{"-1F", "long"}, classified, "", 0},
      {{"-l", "long"}, long_lines, "", 0},
      {{"-1is", "long"}, numbered, "", 0},
      {{"-1", "--color=always", "long"}, colored + "\033[m", "", 0},
      {{"-R", "long"}, "long:\n" + names_only + "\nlong/" + directory + ":\n" + inner + "\n", "", 0},
  });
}

// A member of 2^64 - 1 blocks: the total stops at the largest count, which
// shows as the member's own, instead of wrapping to what the others add.
TEST(HostileFileSystem, BlockTotalNeverWraps) {
  hostile_mount mount;
  if (!mount.skip_reason().empty()) GTEST_SKIP() << mount.skip_reason();
  const std::string most = "9223372036854775808";  // 2^64 - 1 blocks of 512 bytes, in KiB
  check_on_every_path(mount, {
      {{"-s1", "blocks"}, "total " + most + "\n" + most + " huge\n      4 small\n", "", 0},
      {{"-ls", "blocks"},
       "total " + most + "\n" + most + " -rw-r--r--    1 " + owner_and_group() +
           "       0 Mar  4  2020 huge\n      4 -rw-r--r--    1 " + owner_and_group() +
           "       0 Mar  4  2020 small\n",
       "", 0},
  });
}

}  // namespace
}  // namespace e2e
