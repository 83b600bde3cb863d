// tarv_delay_proxy: a TCP relay on the loopback address that holds every chunk
// it receives a fixed time before passing it on, in both directions, so that a
// network file system client on this machine meets the round trip of a link.
//
//   tarv_delay_proxy LISTEN_PORT TARGET_PORT DELAY_US
//
// It listens on 127.0.0.1:LISTEN_PORT (0: a free port), writes "listening",
// the port and a newline to standard output once connections can come, and
// relays each connection to
// 127.0.0.1:TARGET_PORT in a process of its own. A round trip through it takes
// twice DELAY_US plus the relay's own few microseconds.
//
// Each read becomes a chunk stamped with the time it is due (the time of the
// read plus the delay), queued behind the chunks before it, and written once
// due. Chunks in flight overlap, so the delay costs latency and not
// bandwidth, as on a real link. The waits are ppoll timeouts with the timer
// slack set to a nanosecond, which keeps them within a few microseconds.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

[[noreturn]] void die(const char* what)
{
  std::fprintf(stderr, "tarv_delay_proxy: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

int64_t now_ns()
{
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// One read's bytes, due to be written at due_ns; the bytes follow the record
// in the same allocation.
struct chunk {
  chunk* next;
  int64_t due_ns;
  size_t length;
  size_t sent;
};

char* bytes_of(chunk* piece)
{
  return reinterpret_cast<char*>(piece + 1);
}

// The bytes travelling from one socket to the other, oldest chunk first.
struct direction {
  int from;
  int to;
  chunk* head;
  chunk* tail;
  size_t queued_bytes;
  bool source_closed;
  bool shut_down;
};

// A reader that outruns its writer by this much waits, as a full socket
// buffer would make it.
constexpr size_t queue_limit = size_t{16} << 20;
constexpr int64_t spin_ns = 50000;
constexpr size_t read_size = size_t{256} << 10;
char read_buffer[read_size];

// Small chunks go out at once, and a full socket makes a write return
// rather than stall the other direction.
void prepare_for_relay(int fd)
{
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

sockaddr_in loopback(uint16_t port)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads what the source has into a new chunk at the queue's end; false when
// the connection failed.
bool take_in(direction& way, int64_t delay_ns)
{
  ssize_t n = read(way.from, read_buffer, read_size);
  if (n < 0 && (errno == EINTR || errno == EAGAIN))
    return true;
  if (n <= 0) {
    way.source_closed = true;
    return n == 0;
  }
  chunk* piece = static_cast<chunk*>(std::malloc(sizeof(chunk) + static_cast<size_t>(n)));
  if (piece == nullptr) {
    std::fputs("tarv_delay_proxy: memory exhausted\n", stderr);
    std::exit(1);
  }
  piece->next = nullptr;
  piece->due_ns = now_ns() + delay_ns;
  piece->length = static_cast<size_t>(n);
  piece->sent = 0;
  std::memcpy(bytes_of(piece), read_buffer, piece->length);
  if (way.tail != nullptr)
    way.tail->next = piece;
  else
    way.head = piece;
  way.tail = piece;
  way.queued_bytes += piece->length;
  return true;
}

// Writes the chunks that are due, as far as the destination takes them, and
// passes an end of stream on once the queue is empty; false when the
// connection failed.
bool send_due(direction& way, int64_t now)
{
  while (way.head != nullptr && way.head->due_ns <= now) {
    chunk* piece = way.head;
    ssize_t n = write(way.to, bytes_of(piece) + piece->sent, piece->length - piece->sent);
    if (n < 0)
      return errno == EINTR || errno == EAGAIN;
    piece->sent += static_cast<size_t>(n);
    if (piece->sent < piece->length)
      return true;
    way.head = piece->next;
    if (way.head == nullptr)
      way.tail = nullptr;
    way.queued_bytes -= piece->length;
    std::free(piece);
  }
  if (way.head == nullptr && way.source_closed && !way.shut_down) {
    shutdown(way.to, SHUT_WR);
    way.shut_down = true;
  }
  return true;
}

// Relays one connection until both directions have ended or one fails.
[[noreturn]] void relay(int client, uint16_t target_port, int64_t delay_ns)
{
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server < 0)
    die("socket");
  sockaddr_in target = loopback(target_port);
  if (connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
    die("connect");
  prepare_for_relay(client);
  prepare_for_relay(server);
  direction ways[2] = {
    {client, server, nullptr, nullptr, 0, false, false},
    {server, client, nullptr, nullptr, 0, false, false},
  };
  while (!(ways[0].shut_down && ways[1].shut_down)) {
    int64_t now = now_ns();
    pollfd watched[4];
    nfds_t count = 0;
    int64_t wake_ns = -1;
    for (direction& way : ways) {
      if (!send_due(way, now))
        std::exit(0);
      if (!way.source_closed && way.queued_bytes < queue_limit)
        watched[count++] = {way.from, POLLIN, 0};
      if (way.head == nullptr)
        continue;
      if (way.head->due_ns <= now)
        watched[count++] = {way.to, POLLOUT, 0};
      else if (wake_ns < 0 || way.head->due_ns < wake_ns)
        wake_ns = way.head->due_ns;
    }
    if (ways[0].shut_down && ways[1].shut_down)
      break;
    timespec timeout{};
    if (wake_ns >= 0) {
      // The last stretch is polled without sleeping: a timer wakes the
      // process some microseconds late, more so on a busy machine.
      int64_t wait_ns = wake_ns - now > spin_ns ? wake_ns - now - spin_ns : 0;
      timeout.tv_sec = wait_ns / 1000000000;
      timeout.tv_nsec = wait_ns % 1000000000;
    }
    if (ppoll(watched, count, wake_ns >= 0 ? &timeout : nullptr, nullptr) < 0) {
      if (errno == EINTR)
        continue;
      die("ppoll");
    }
    for (nfds_t i = 0; i < count; ++i) {
      if ((watched[i].events & POLLIN) == 0 || watched[i].revents == 0)
        continue;
      direction& way = watched[i].fd == ways[0].from ? ways[0] : ways[1];
      if (!take_in(way, delay_ns))
        std::exit(0);
    }
  }
  std::exit(0);
}

bool parse_number(const char* text, long maximum, long& value)
{
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= 0 && value <= maximum;
}

}  // namespace

int main(int argc, char** argv)
{
  long listen_port = 0;
  long target_port = 0;
  long delay_us = 0;
  if (argc != 4 || !parse_number(argv[1], 65535, listen_port) || !parse_number(argv[2], 65535, target_port) ||
      !parse_number(argv[3], 10000000, delay_us)) {
    std::fputs("usage: tarv_delay_proxy LISTEN_PORT TARGET_PORT DELAY_US\n", stderr);
    return 2;
  }
  // Finished relays are reaped by the kernel.
  signal(SIGCHLD, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0)
    die("socket");
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address = loopback(static_cast<uint16_t>(listen_port));
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    die("bind");
  if (listen(listener, 64) != 0)
    die("listen");
  socklen_t size = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    die("getsockname");
  std::printf("listening %u\n", unsigned{ntohs(address.sin_port)});
  std::fflush(stdout);

  pid_t proxy = getpid();
  for (;;) {
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      die("accept");
    }
    pid_t child = fork();
    if (child < 0)
      die("fork");
    if (child == 0) {
      // A relay does not outlive the proxy that started it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != proxy)
        std::exit(0);
      close(listener);
      relay(client, static_cast<uint16_t>(target_port), int64_t{delay_us} * 1000);
    }
    close(client);
  }
}
