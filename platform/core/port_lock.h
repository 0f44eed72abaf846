// Choosing a port number and registering it (driver entry and device name) happen under one
// lock shared by every process on the same KRV_ROOT: an flock on KRV_ROOT/ports.lock. Two
// programs that register at the same moment then never both find the same number free.
// Hold it only for the registration itself, never while waiting on a line.
#pragma once

#include <memory>

#include "platform/core/error_or.h"

namespace krv {

class PortLock {
 public:
  // Waits until no other process holds the lock; an error when the lock file cannot be opened.
  static ErrorOr<std::unique_ptr<PortLock>> Take();
  ~PortLock();
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  explicit PortLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace krv
