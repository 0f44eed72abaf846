// A program for the tests that start programs. Told by its environment, it records its
// arguments (KRV_PROBE_RECORD: each one followed by a NUL), says it has started
// (KRV_PROBE_STARTED: a FIFO the test reads), stays until released (KRV_PROBE_GATE: a FIFO
// the test opens and closes), and exits with KRV_PROBE_EXIT.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* record = std::getenv("KRV_PROBE_RECORD")) {
    std::string arguments;
    for (int i = 0; i < argc; ++i) arguments += std::string(argv[i]) + '\0';
    std::string temporary = std::string(record) + ".writing";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || !WriteAll(fd, arguments) || close(fd) != 0 ||
        rename(temporary.c_str(), record) != 0) {
      return 100;
    }
  }
  if (const char* started = std::getenv("KRV_PROBE_STARTED")) {
    int fd = open(started, O_WRONLY);
    if (fd < 0 || !WriteAll(fd, "started\n")) return 101;
    close(fd);
  }
  if (const char* gate = std::getenv("KRV_PROBE_GATE")) {
    int fd = open(gate, O_RDONLY);
    if (fd < 0) return 102;
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    close(fd);
  }
  const char* code = std::getenv("KRV_PROBE_EXIT");
  return code ? std::atoi(code) : 0;
}
