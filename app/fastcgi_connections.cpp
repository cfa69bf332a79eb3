#include "app/fastcgi_connections.h"

#include "base/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The connection being read while the timer runs; -1 when none.
volatile std::sig_atomic_t reading_fd = -1;

// Shutting the connection down ends the read in hand (were the signal to
// come between two reads, the next one finds the connection shut), and
// libfcgi then drops the request as it drops a connection that broke.
void OnDeadline(int) {
  int fd = reading_fd;
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void SetTimer(std::chrono::microseconds left) {
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// Errors of accept() that concern one connection (it was reset before the
// accept, for instance), not the listening socket: the next is accepted.
bool ConcernsOneConnection(int error) {
  switch (error) {
    case ECONNABORTED:
    case EPROTO:
    case ECONNRESET:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EPERM:  // a firewall rule
      return true;
    default:
      return false;
  }
}

// Whether `entry`, an address in text, is the address `peer` of `family`.
bool SameAddress(const std::string& entry, int family, const void* peer, size_t size) {
  unsigned char parsed[sizeof(in6_addr)];
  return inet_pton(family, entry.c_str(), parsed) == 1 && std::memcmp(parsed, peer, size) == 0;
}

}  // namespace

std::string ListenAddress(const std::string& address) {
  if (address.size() > 1 && address.front() == ':') return "127.0.0.1" + address;
  return address;
}

AllowedWebServers AllowedWebServers::FromEnvironment() {
  const char* list = std::getenv("FCGI_WEB_SERVER_ADDRS");
  return AllowedWebServers(list ? list : "");
}

bool AllowedWebServers::Allow(int fd, std::string* peer) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  int family = address.ss_family;
  const void* bytes = nullptr;
  size_t size = 0;
  if (family == AF_INET) {
    bytes = &reinterpret_cast<sockaddr_in*>(&address)->sin_addr;
    size = sizeof(in_addr);
  } else if (family == AF_INET6) {
    const in6_addr* v6 = &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
    // An IPv4 peer of a socket that takes both is listed as IPv4.
    bool mapped = IN6_IS_ADDR_V4MAPPED(v6);
    family = mapped ? AF_INET : AF_INET6;
    bytes = mapped ? static_cast<const void*>(v6->s6_addr + 12) : v6;
    size = mapped ? sizeof(in_addr) : sizeof(in6_addr);
  } else {
    return true;  // a Unix socket
  }
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(family, bytes, text, sizeof text);
  *peer = text;
  if (Trim(list_).empty()) return true;
  size_t start = 0;
  while (start <= list_.size()) {
    size_t comma = list_.find(',', start);
    if (comma == std::string::npos) comma = list_.size();
    if (SameAddress(Trim(list_.substr(start, comma - start)), family, bytes, size)) return true;
    start = comma + 1;
  }
  return false;
}

int AcceptWebServer(int listener, const AllowedWebServers& allowed, const sigset_t& wait_mask, const char* program) {
  // Processes that share the socket wake together; those that find the
  // connection taken wait again rather than block in accept().
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  for (;;) {
    pollfd ready = {listener, POLLIN, 0};
    if (ppoll(&ready, 1, nullptr, &wait_mask) < 0) return -1;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || ConcernsOneConnection(errno)) continue;
      return -1;
    }
    std::string peer;
    if (allowed.Allow(fd, &peer)) {
      // A request goes out in few writes, its answer comes back in one.
      int on = 1;
      if (!peer.empty()) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    std::fprintf(stderr, "%s: FastCGI: refused a connection from %s, which FCGI_WEB_SERVER_ADDRS does not list\n",
                 program, peer.empty() ? "an unknown address" : peer.c_str());
    close(fd);
  }
}

void RequestDeadline::Install() {
  struct sigaction action {};
  action.sa_handler = OnDeadline;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
}

void RequestDeadline::Start(int fd) {
  fd_ = fd;
  deadline_ = std::chrono::steady_clock::now() + kLimit;
}

void RequestDeadline::Arm() const {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - std::chrono::steady_clock::now());
  reading_fd = fd_;
  if (left.count() <= 0) {
    OnDeadline(SIGALRM);
    return;
  }
  SetTimer(left);
}

void RequestDeadline::Disarm() {
  SetTimer(std::chrono::microseconds(0));
  reading_fd = -1;
}
