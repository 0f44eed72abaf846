// The handle table behind every HANDLE the platform gives out (ports now; processes and
// threads can join later). A handle names a kernel object until CloseHandle takes it out of
// the table; the object itself lives on while a call that looked it up still uses it.
#pragma once

#include <memory>

#include "platform/core/types.h"

namespace krv {

// What a handle refers to. Subclasses release their resource in their destructor.
class KernelObject {
 public:
  virtual ~KernelObject() = default;

 protected:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
};

// A new handle for `object`: never 0, never INVALID_HANDLE_VALUE, never reused in a run.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind `handle`, nullptr when the handle is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}
// Takes `handle` out of the table and hands back its object (nullptr when it was not open).
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

}  // namespace krv

// Closes any handle of the table; FALSE with ERROR_INVALID_HANDLE for one that is not open.
BOOL CloseHandle(HANDLE handle);
