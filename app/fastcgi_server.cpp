#include "app/fastcgi_server.h"

#include "base/error_log.h"
#include "app/fastcgi_connections.h"
#include "db/connection.h"

#include <fcgiapp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

namespace {

volatile std::sig_atomic_t reload_requested = 0;
volatile std::sig_atomic_t stop_requested = 0;
const char* program_name = "korvan";
// The connection in hand has this long to send its request; its body is
// read through ReadStream, while the page is made.
RequestDeadline request_deadline;

void OnReload(int) { reload_requested = 1; }

void OnStop(int) {
  stop_requested = 1;
  // libfcgi's accept loop gives up when interrupted after this.
  FCGX_ShutdownPending();
}

// With SA_RESTART, a signal leaves the read of a request alone (SIGHUP
// only marks the next request). The stop signals have none: they end the
// wait for the next connection, the only place where they are taken.
void Handle(int signal, void (*handler)(int), bool restart) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = restart ? SA_RESTART : 0;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// The request's FastCGI streams as FILE*, so that the request and response
// read and write them as they do standard input and output.
ssize_t ReadStream(void* stream, char* buffer, size_t size) {
  int got = request_deadline.While([&] {
    return FCGX_GetStr(buffer, static_cast<int>(size > (1u << 30) ? (1u << 30) : size),
                       static_cast<FCGX_Stream*>(stream));
  });
  return got < 0 ? -1 : got;
}

ssize_t WriteStream(void* stream, const char* buffer, size_t size) {
  int put = FCGX_PutStr(buffer, static_cast<int>(size > (1u << 30) ? (1u << 30) : size), static_cast<FCGX_Stream*>(stream));
  return put < 0 ? 0 : put;  // 0: an error, for stdio
}

// The streams belong to the request: FCGX_Finish_r ends them.
int KeepStream(void*) { return 0; }

std::FILE* InputOf(FCGX_Stream* stream) {
  return fopencookie(stream, "r", cookie_io_functions_t{ReadStream, nullptr, nullptr, KeepStream});
}

std::FILE* OutputOf(FCGX_Stream* stream) {
  std::FILE* file = fopencookie(stream, "w", cookie_io_functions_t{nullptr, WriteStream, nullptr, KeepStream});
  // A page goes out in few writes; libfcgi frames it in records of its own.
  if (file) std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
  return file;
}

// One accepted request, served on `connection`.
void Serve(FCGX_Request& request, db::Connection& connection, const RequestRunner& run) {
  std::FILE* in = InputOf(request.in);
  std::FILE* out = OutputOf(request.out);
  std::FILE* log = OutputOf(request.err);
  if (!in || !out || !log) {
    for (std::FILE* file : {in, out, log})
      if (file) std::fclose(file);
    std::fprintf(stderr, "%s: FastCGI: cannot open the request's streams\n", program_name);
    FCGX_Finish_r(&request);
    return;
  }
  // A database that changed on disk is opened afresh, as after SIGHUP: an
  // operator who put a new one in place, or took it away, need not find
  // every process.
  std::string stale = connection.WhyStale();
  if (!stale.empty()) {
    LogFailure(log, "FastCGI", "opening the database afresh", stale);
    connection.Close();
  }
  FCGX_ParamArray params = request.envp;
  TWebRequest::Environment env = [params](const std::string& name) {
    const char* value = FCGX_GetParam(name.c_str(), params);
    return std::string(value ? value : "");
  };
  bool finished = false;
  // The web server has the whole answer once the request is finished; what
  // the connection leaves until then (a checkpoint) no longer holds up the
  // visitor.
  auto finish = [&] {
    if (finished) return;
    finished = true;
    std::fclose(in);
    std::fclose(out);
    std::fclose(log);
    FCGX_Finish_r(&request);
  };
  bool healthy = run(env, in, out, log, connection, finish, nullptr);
  finish();
  // A database failure may have broken the connection: the next request
  // opens it afresh.
  if (!healthy) connection.Close();
}

// Gives the listening socket: standard input (`address` empty) or a
// socket opened on `address`; -1 when it cannot listen.
int Listen(const std::string& address) {
  if (address.empty()) return 0;
  std::string where = ListenAddress(address);
  int listener = FCGX_OpenSocket(where.c_str(), 64);
  if (listener < 0)
    std::fprintf(stderr, "%s: FastCGI: cannot listen on %s: %s\n", program_name, where.c_str(), std::strerror(errno));
  return listener;
}

// Gives the next request on `request`, from the connection the web server
// kept or from the next one accepted; false when the process is to stop.
// libfcgi reads and writes the connections; accepting them is done here,
// where a connection is given its deadline, so its own accept has no
// socket to listen on.
bool NextRequest(FCGX_Request& request, int listener, const AllowedWebServers& allowed, const sigset_t& wait_mask) {
  while (!stop_requested) {
    if (request.ipcFd < 0) {
      int fd = AcceptWebServer(listener, allowed, wait_mask, program_name);
      if (fd < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "%s: FastCGI: cannot accept connections: %s\n", program_name, std::strerror(errno));
        return false;
      }
      request.ipcFd = fd;
      // FCGX_Accept_r first ends the previous request, which closes a
      // connection that was not kept; this one must stay open for it. The
      // web server's begin record then says whether it is kept.
      request.keepConnection = 1;
    }
    request_deadline.Start(request.ipcFd);
    if (request_deadline.While([&] { return FCGX_Accept_r(&request); }) == 0) return true;
    // The connection ended, broke or passed its deadline before a whole
    // request came: libfcgi has closed it.
    if (request.ipcFd >= 0) FCGX_Free(&request, 1);
  }
  return false;
}

}  // namespace

bool StartedAsFastCgi() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getpeername(0, reinterpret_cast<sockaddr*>(&address), &length) != 0 && errno == ENOTCONN;
}

int ServeFastCgi(const std::string& address, const char* program, const RequestRunner& run) {
  program_name = program;
  if (FCGX_Init() != 0) {
    std::fprintf(stderr, "%s: FastCGI: cannot initialise libfcgi\n", program_name);
    return 1;
  }
  int listener = Listen(address);
  if (listener < 0) return 1;
  Handle(SIGHUP, OnReload, true);
  Handle(SIGTERM, OnStop, false);
  Handle(SIGINT, OnStop, false);
  // A stop is taken while waiting for a connection only: the request in
  // hand is read and answered first.
  sigset_t stops, wait_mask;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, &wait_mask);
  sigdelset(&wait_mask, SIGTERM);
  sigdelset(&wait_mask, SIGINT);
  RequestDeadline::Install();
  std::signal(SIGPIPE, SIG_IGN);  // a web server that hangs up ends one request, not the process

  const AllowedWebServers allowed = AllowedWebServers::FromEnvironment();
  db::Connection connection;
  connection.SetUsage(db::Usage::ResidentPages);
  FCGX_Request request;
  FCGX_InitRequest(&request, -1, 0);
  while (NextRequest(request, listener, allowed, wait_mask)) {
    if (reload_requested) {
      reload_requested = 0;
      connection.Close();
    }
    Serve(request, connection, run);
  }
  return stop_requested ? 0 : 1;
}
