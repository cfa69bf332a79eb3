// The web servers' connections to a long-running process: where it
// listens, whom it accepts, and how long a connection may take to send its
// request. A process serves one connection at a time, so a connection that
// sent nothing, or half a record, would hold it, and every request behind
// it, for as long as the other end kept it open.
#pragma once

#include <chrono>
#include <csignal>
#include <string>

// The address that `--fastcgi ADDRESS` listens on: ":PORT" is the loopback
// address's port, as the web server is most often on the same machine;
// "HOST:PORT" (0.0.0.0 for every address) and a Unix socket's path stay
// as they are.
std::string ListenAddress(const std::string& address);

// The web servers allowed to connect over TCP, as libfcgi's
// FCGI_WEB_SERVER_ADDRS lists them (IPv4 or IPv6 addresses separated by
// ","). An empty list allows every address; Unix sockets are left to their
// file modes.
class AllowedWebServers {
 public:
  explicit AllowedWebServers(std::string list) : list_(std::move(list)) {}
  // From the environment variable FCGI_WEB_SERVER_ADDRS.
  static AllowedWebServers FromEnvironment();
  // Whether the peer of the connected socket `fd` may send requests.
  // `peer` gets its address in text, for the message of a refusal.
  bool Allow(int fd, std::string* peer) const;

 private:
  std::string list_;
};

// Waits for the next connection on `listener` from an allowed web server
// and gives it. A refused one is closed and its address written to
// standard error. The signals that stop the process are blocked outside
// the wait and taken only inside it, with `wait_mask` as the mask, so that
// one that comes just before the wait is not missed. Gives -1 when a
// signal interrupted the wait (errno EINTR) or accepting failed for good.
int AcceptWebServer(int listener, const AllowedWebServers& allowed, const sigset_t& wait_mask, const char* program);

// The time a connection has to send a whole request (its begin record, its
// parameters and its body), from its accept or, on a connection the web
// server keeps, from the end of the previous request. A web server sends a
// request at once; a connection that has not done so by the deadline is
// shut down, whatever it sent meanwhile. The time is counted only while
// the process reads the connection: a request that waits on the database
// is never cut.
class RequestDeadline {
 public:
  static constexpr std::chrono::seconds kLimit{5};

  // Installs the timer's signal handler (SIGALRM); once per process.
  static void Install();
  // From now, `fd` has kLimit to send its request.
  void Start(int fd);
  // Runs `read` with the timer set for the time left: the connection is
  // shut down when it passes, and the read in hand ends.
  template <class Read>
  auto While(Read&& read) {
    Arm();
    auto result = read();
    Disarm();
    return result;
  }

 private:
  void Arm() const;
  static void Disarm();

  int fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};
