// The firmware's way into an image. Compiled into each image that names its entry function
// (vyx_image ENTRY), as VYX_IMAGE_ENTRY; the function itself runs the image's library constructors.
#include <Uefi.h>
#include <Library/IoLib.h>

EFI_STATUS EFIAPI VYX_IMAGE_ENTRY(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // The serial port set-up is the first constructor and runs before any table-access global is set;
  // on the host it already needs the system table to reach the UART model.
  IoLibRecordSystemTable(SystemTable);
  return VYX_IMAGE_ENTRY(ImageHandle, SystemTable);
}
