#include "output/stdout_writer.h"

#include <error.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/output/stdout_capture.h"

namespace {

constexpr size_t capacity = stdout_buffer::capacity;

// Standard output (and, when asked, standard error) pointed at fd for the
// life of the object; the writer starts empty and healthy and is left so.
class redirected_output {
 public:
  explicit redirected_output(int fd, bool with_stderr = false) {
    fflush(stdout);
    fflush(stderr);
    flush_stdout_writer();
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      if (with_stderr) dup2(fd, STDERR_FILENO);
    } else {
      close(STDOUT_FILENO);
    }
    reset_writer();
  }
  ~redirected_output() {
    pending_output.next = pending_output.end - stdout_buffer::capacity;
    reset_writer();
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
  }
  redirected_output(const redirected_output&) = delete;
  redirected_output& operator=(const redirected_output&) = delete;

 private:
  static void reset_writer() {
    pending_output.write_failed = false;
    pending_output.write_error = 0;
  }
  int saved_out_ = -1;
  int saved_err_ = -1;
};

std::string contents_of(int fd) {
  std::string text;
  char chunk[65536];
  off_t offset = 0;
  for (ssize_t got; (got = pread(fd, chunk, sizeof chunk, offset)) > 0; offset += got)
    text.append(chunk, static_cast<size_t>(got));
  return text;
}

std::string text_of_size(size_t size, char first) {
  std::string text(size, first);
  for (size_t i = 0; i < size; i++) text[i] = static_cast<char>(first + i % 7);
  return text;
}

// Puts of every size around the buffer's: the bytes come out as put, in
// order, and reach the system in whole buffers but for the last write.
TEST(StdoutWriter, PutsOfAnySizeComeOutWholeInBufferSizedWrites) {
  struct case_row {
    const char* what;
    std::vector<size_t> sizes;
    std::vector<size_t> writes;
  };
  const case_row rows[] = {
      {"one short put", {10}, {10}},
      {"the buffer filled exactly", {capacity - 1, 1}, {capacity}},
      {"one byte past it", {capacity - 1, 2}, {capacity, 1}},
      {"a put larger than two buffers", {5, 2 * capacity + 10}, {capacity, capacity, 15}},
      {"a put of whole buffers from empty", {2 * capacity}, {capacity, capacity}},
      {"many short puts", std::vector<size_t>(3000, 50), {capacity, capacity, 3000 * 50 - 2 * capacity}},
  };
  for (const case_row& row : rows) {
    // Each write on a packet socket stays one message, so the reader sees
    // the writes as they were made.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    int size = 4 * static_cast<int>(capacity);
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::vector<size_t> writes;
    std::string received;
    std::thread reader([&] {
      std::vector<char> message(3 * capacity);
      for (ssize_t got; (got = recv(pair[1], message.data(), message.size(), 0)) > 0;) {
        writes.push_back(static_cast<size_t>(got));
        received.append(message.data(), static_cast<size_t>(got));
      }
    });
    std::string expected;
    {
      redirected_output output(pair[0]);
      char first = 'a';
      for (size_t put : row.sizes) {
        std::string text = text_of_size(put, first++);
        if (put == 1)
          put_uncounted(text[0]);
        else
          put_uncounted(text.data(), text.size());
        expected += text;
      }
      EXPECT_TRUE(flush_stdout_writer()) << row.what;
    }
    close(pair[0]);
    reader.join();
    close(pair[1]);
    EXPECT_TRUE(received == expected) << row.what;
    EXPECT_EQ(writes, row.writes) << row.what;
  }
}

TEST(StdoutWriter, CountedTextAdvancesTheOffsetAndUncountedDoesNot) {
  output_offset = 5;
  std::string text = captured_stdout([] {
    put_counted("name", 4);
    put_uncounted("\x1b[0m");
    put_counted('/');
    put_uncounted('\n');
    put_counted("next");
  });
  EXPECT_EQ(text, "name\x1b[0m/\nnext");
  EXPECT_EQ(output_offset, 5 + 4 + 1 + 4);
  output_offset = 0;
}

TEST(StdoutWriter, FormattedTextOfAnyLength) {
  std::string long_argument(3000, 'q');
  std::string text = captured_stdout([&] {
    put_formatted("%s (%d)\n", "short", 7);
    put_formatted("<%s|%s>\n", "second", long_argument.c_str());
  });
  EXPECT_EQ(text, "short (7)\n<second|" + long_argument + ">\n");
}

// On a terminal or a file that standard error shares, a diagnostic stands
// after the output put before it, though that was still in the buffer.
TEST(StdoutWriter, DiagnosticsComeAfterThePendingOutput) {
  int shared = memfd_create("shared output", MFD_CLOEXEC);
  ASSERT_GE(shared, 0);
  char* saved_name = program_invocation_name;
  program_invocation_name = const_cast<char*>("tarv");
  {
    redirected_output output(shared, true);
    start_stdout_writer();
    put_uncounted("first\n");
    error(0, ENOENT, "%s", "gone");
    put_uncounted("second\n");
    flush_stdout_writer();
    error_print_progname = nullptr;
  }
  program_invocation_name = saved_name;
  EXPECT_EQ(contents_of(shared), "first\ntarv: gone: No such file or directory\nsecond\n");
  close(shared);
}

// What the exit check is told: every failed write is a write error, with
// the closing's errno when the closing itself failed, and a standard
// output closed from the start is none until something was to be written.
TEST(StdoutWriter, ClosingReportsEveryFailedWrite) {
  enum output_kind : int { healthy = 0, full = 1, closed = 2 };
  struct case_row {
    const char* what;
    output_kind before;  // where the first, large put goes (none when 0 bytes)
    size_t first_put;
    output_kind at_exit;  // where standard output points when closed
    size_t last_put;
    stdout_closing expected;
  };
  const case_row rows[] = {
      {"all written", healthy, capacity + 1, healthy, 1, {false, 0}},
      {"nothing ever put", healthy, 0, healthy, 0, {false, 0}},
      {"the last bytes on a full device", healthy, 0, full, 3, {true, ENOSPC}},
      {"closed from the start, nothing put", closed, 0, closed, 0, {false, 0}},
      {"closed from the start, bytes pending", closed, 0, closed, 3, {true, EBADF}},
      {"closed, written during the run", closed, capacity + 1, closed, 0, {true, EBADF}},
      {"an early failure, the rest written", full, capacity + 1, healthy, 3, {true, 0}},
      {"an early failure, nothing left", full, capacity + 1, healthy, 0, {true, 0}},
  };
  for (const case_row& row : rows) {
    int memory = memfd_create("healthy output", MFD_CLOEXEC);
    int device_full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(memory, 0);
    if (device_full < 0) GTEST_SKIP() << "no /dev/full";
    auto fd_of = [&](output_kind kind) {
      return kind == healthy ? memory : kind == full ? device_full : -1;
    };
    stdout_closing closing;
    {
      redirected_output output(fd_of(row.before));
      put_uncounted(text_of_size(row.first_put, 'a').c_str(), row.first_put);
      if (row.at_exit != row.before) {
        if (fd_of(row.at_exit) >= 0)
          dup2(fd_of(row.at_exit), STDOUT_FILENO);
        else
          close(STDOUT_FILENO);
      }
      put_uncounted(text_of_size(row.last_put, 'z').c_str(), row.last_put);
      closing = close_stdout_writer();
    }
    EXPECT_EQ(closing.write_error, row.expected.write_error) << row.what;
    EXPECT_EQ(closing.error_number, row.expected.error_number) << row.what;
    close(memory);
    close(device_full);
  }
}

}  // namespace
