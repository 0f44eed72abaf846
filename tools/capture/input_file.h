// A capture file named by the user, opened for reading only when it is a regular file (a
// symlink is followed to its target): a device such as /dev/zero never ends, a FIFO blocks.
// The check is made on the open descriptor, so what is read is what was checked.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "platform/core/error_or.h"

namespace krv::capture {

class InputFile {
 public:
  // The reason on failure names the path: "/nonexist.sr: No such file or directory"; the
  // reasons of the others do not.
  static ErrorOr<InputFile> Open(const std::string& path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;

  // The reason when the file has more than `limit` bytes.
  ErrorOr<void> CheckSize(std::uint64_t limit) const;
  // All of it, when it holds at most `limit` bytes.
  ErrorOr<std::string> ReadAll(std::uint64_t limit);
  // The bytes in turn, from the start.
  std::istream& stream() { return *m_stream; }

 private:
  // Buffered reads of the descriptor.
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd) : m_fd(fd) {}

   protected:
    int_type underflow() override;

   private:
    int m_fd;
    char m_bytes[65536];
  };

  InputFile(int fd, std::uint64_t size);

  int m_fd = -1;
  std::uint64_t m_size = 0;
  std::unique_ptr<Buffer> m_buffer;
  std::unique_ptr<std::istream> m_stream;
};

}  // namespace krv::capture
