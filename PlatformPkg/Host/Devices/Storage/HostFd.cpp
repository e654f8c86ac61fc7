/*
 * Turns the errno of a failed host call into an EFI status, with EFI_DEVICE_ERROR for each value
 * not listed.
 */
#include "Devices/Storage/HostFd.h"

#include <cerrno>

namespace hostfw::storage {

EFI_STATUS StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return EFI_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
    // A file grown past the host's size limit is reported like a full disk.
    case EFBIG:
      return EFI_VOLUME_FULL;
    case EROFS:
      return EFI_WRITE_PROTECTED;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
      return EFI_ACCESS_DENIED;
    case ENOTSUP:
      return EFI_UNSUPPORTED;
    case ENAMETOOLONG:
      return EFI_INVALID_PARAMETER;
    default:
      return EFI_DEVICE_ERROR;
  }
}

}  // namespace hostfw::storage
