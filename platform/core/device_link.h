// The device name of a served port: KRV_ROOT/dev/COMn:, a symbolic link to the tty behind it.
// Created and retargeted in one step (a link beside it renamed over the name), so an opener
// never finds the name missing or half made; a link left by a run that was killed is replaced.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/error_or.h"

namespace krv {

class DeviceLink {
 public:
  static ErrorOr<std::unique_ptr<DeviceLink>> Create(int port,
                                                     const std::filesystem::path& target);
  // Points the name at another tty (the adapter was plugged in again).
  ErrorOr<void> Retarget(const std::filesystem::path& target);
  // Removes the name, unless Keep() was called or someone else has pointed it elsewhere
  // meanwhile.
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // The name stays after this object (and this program) are gone.
  void Keep() { m_keep = true; }
  const std::filesystem::path& path() const { return m_path; }

 private:
  explicit DeviceLink(std::filesystem::path path) : m_path(std::move(path)) {}
  std::filesystem::path m_path;
  std::filesystem::path m_target;
  bool m_keep = false;
};

}  // namespace krv
