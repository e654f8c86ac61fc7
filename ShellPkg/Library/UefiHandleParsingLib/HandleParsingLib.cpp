// The library's tear-down when the shell ends.
#include <Library/HandleParsingLib.h>

#include "HandleParsingTeardown.h"

EFI_STATUS EFIAPI HandleParsingLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  HandleParsingReleaseNames();
  HandleParsingReleaseIndices();
  return EFI_SUCCESS;
}
