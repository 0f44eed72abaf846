/*
 * Maps errno values to the platform's error codes, several of them to one code, with
 * ERROR_GEN_FAILURE for those not listed.
 */
#include "platform/core/posix_error.h"

#include <cerrno>

#include "platform/core/files.h"
#include "platform/core/loader.h"

namespace krv {

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    // CopyFile relies on this when its no-replace rename finds the target taken.
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace krv
