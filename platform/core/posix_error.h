// The platform's error code for an errno value, for the services built on POSIX calls.
#pragma once

#include "platform/core/types.h"

namespace krv {

DWORD ErrorFromErrno(int error);

}  // namespace krv
