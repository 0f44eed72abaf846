/*
 * Opens a regular file and offers its bytes either as a stream or as one string under a size
 * limit. Open does the checks and hands the descriptor to the private constructor, which stacks a
 * Buffer on it and an istream on the Buffer. ReadAll and stream() share that istream, so bytes
 * taken through one are gone for the other. Read errors travel from underflow through the stream's
 * bad state to ReadAll.
 */
#include "tools/capture/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ios>
#include <utility>

namespace krv::capture {

ErrorOr<InputFile> InputFile::Open(const std::string& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved first because building the message may change it.
    int error = errno;
    return Error(path + ": " + std::strerror(error), error);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Error(path + ": not a regular file");
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return InputFile(fd, static_cast<std::uint64_t>(st.st_size));
}

InputFile::InputFile(int fd, std::uint64_t size)
    : m_fd(fd),
      m_size(size),
      m_buffer(std::make_unique<Buffer>(fd)),
      m_stream(std::make_unique<std::istream>(m_buffer.get())) {}

// The Buffer lives on the heap, so the istream's pointer to it stays valid after the move. The -1
// left in the source keeps its destructor from closing the descriptor.
InputFile::InputFile(InputFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_size(other.m_size),
      m_buffer(std::move(other.m_buffer)),
      m_stream(std::move(other.m_stream)) {}

InputFile::~InputFile() {
  if (m_fd >= 0) close(m_fd);
}

ErrorOr<void> InputFile::CheckSize(std::uint64_t limit) const {
  if (m_size > limit) {
    return Error(std::to_string(m_size) + " bytes, more than the " + std::to_string(limit) +
                 " of a capture file");
  }
  return {};
}

ErrorOr<std::string> InputFile::ReadAll(std::uint64_t limit) {
  TRY(CheckSize(limit));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(m_size));
  char piece[65536];
  // One byte past the limit at most: the file may have grown since it was looked at.
  while (bytes.size() <= limit) {
    // The last piece is usually short and sets the fail state, so gcount decides how much to keep:
    // 70000 bytes arrive as 65536, then 4464.
    std::streamsize n = m_stream->read(piece, sizeof piece).gcount();
    if (n <= 0) break;
    bytes.append(piece, static_cast<std::size_t>(n));
  }
  // Reaching the end sets only the eof and fail bits; bad means that a read failed.
  if (m_stream->bad()) return Error("cannot be read");
  if (bytes.size() > limit) return Error("grew past " + std::to_string(limit) + " bytes");
  return bytes;
}

InputFile::Buffer::int_type InputFile::Buffer::underflow() {
  ssize_t n;
  do {
    n = read(m_fd, m_bytes, sizeof m_bytes);
  } while (n < 0 && errno == EINTR);
  // The stream turns the throw into its bad state.
  if (n < 0) throw std::ios_base::failure(std::strerror(errno));
  if (n == 0) return traits_type::eof();
  setg(m_bytes, m_bytes, m_bytes + n);
  return traits_type::to_int_type(m_bytes[0]);
}

}  // namespace krv::capture
