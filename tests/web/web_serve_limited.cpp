// The web server alone, in a process whose file descriptors are limited, so that a test can
// make it run out of them without touching its own.
//   web_serve_limited TOKEN MAX_DESCRIPTORS MAX_VIEWERS
// Prints "port N" once it listens on 127.0.0.1 and serves until SIGTERM.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "platform/backend/web_server.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: web_serve_limited TOKEN MAX_DESCRIPTORS MAX_VIEWERS\n");
    return 2;
  }
  const rlim_t descriptors = std::stoul(argv[2]);
  const rlimit limit{descriptors, descriptors};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("setrlimit");
    return 1;
  }
  // Blocked before the server's thread starts, so only sigwait below takes it.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
  auto started = krv::WebServer::Start({.token = argv[1], .maxViewers = std::stoi(argv[3])});
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message().c_str());
    return 1;
  }
  std::unique_ptr<krv::WebServer> server = started.ReleaseValue();
  std::printf("port %u\n", static_cast<unsigned>(server->Port()));
  std::fflush(stdout);
  int signal = 0;
  sigwait(&terminate, &signal);
  return 0;
}
