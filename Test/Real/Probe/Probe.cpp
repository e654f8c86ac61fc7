// Prints through ConOut, allocates and frees pool and locates a protocol, then returns.
#include <Uefi.h>
#include <Protocol/LoadedImage.h>

namespace {

// Runs a fixed sequence of boot service checks from the entry point, printing a line through one
// console helper after each stage. The pool stage comes first, then the protocol stage, and the
// first failure ends the run with a status of its own stage.
void Say(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Text) {
  SystemTable->ConOut->OutputString(SystemTable->ConOut, const_cast<CHAR16 *>(Text));
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  Say(SystemTable, u"Probe: started\r\n");

  VOID *Buffer = nullptr;
  if (EFI_ERROR(BootServices->AllocatePool(EfiBootServicesData, 4096, &Buffer)) || Buffer == nullptr) {
    Say(SystemTable, u"Probe: pool failed\r\n");
    return EFI_OUT_OF_RESOURCES;
  }
  BootServices->SetMem(Buffer, 4096, 0xA5);
  // Reading index 4095, the last of the 4096 bytes, shows that the fill reached the end of the
  // allocation.
  const bool Filled = static_cast<UINT8 *>(Buffer)[4095] == 0xA5;
  if (!Filled || EFI_ERROR(BootServices->FreePool(Buffer))) {
    Say(SystemTable, u"Probe: pool failed\r\n");
    return EFI_DEVICE_ERROR;
  }
  Say(SystemTable, u"Probe: pool ok\r\n");

  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = nullptr;
  VOID *TextOut = nullptr;
  EFI_STATUS Status =
      BootServices->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&LoadedImage));
  if (!EFI_ERROR(Status)) {
    Status = BootServices->LocateProtocol(&gEfiSimpleTextOutProtocolGuid, nullptr, &TextOut);
  }
  // The status test must stay first: it covers both lookups, so LoadedImage is dereferenced only
  // after HandleProtocol has succeeded.
  if (EFI_ERROR(Status) || LoadedImage->SystemTable != SystemTable || TextOut == nullptr) {
    Say(SystemTable, u"Probe: locate failed\r\n");
    return EFI_NOT_FOUND;
  }
  Say(SystemTable, u"Probe: locate ok\r\n");
  Say(SystemTable, u"Probe: done\r\n");
  return EFI_SUCCESS;
}
