// A driver option for boot-phase tests: it says that it was loaded and with which load options, and drives
// serial ports ahead of every other driver (a high version), saying when it takes one. A port some other
// driver already holds stays with that driver unless the controllers are connected anew.
#include <Uefi.h>

#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SerialIo.h>
#include <Protocol/SimpleTextOut.h>

namespace {

constexpr UINT32 AheadOfEveryDriver = 0xFFFFFFF0;

void Print(const CHAR16 *Text) {
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(Text));
}

EFI_STATUS OpenPort(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller) {
  VOID *Port = nullptr;
  return gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, &Port, This->DriverBindingHandle, Controller,
                           EFI_OPEN_PROTOCOL_BY_DRIVER);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  const EFI_STATUS Status = OpenPort(This, Controller);
  if (!EFI_ERROR(Status)) {
    gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Controller);
  }
  return Status;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  const EFI_STATUS Status = OpenPort(This, Controller);
  if (!EFI_ERROR(Status)) {
    Print(u"driver probe took the serial port\r\n");
  }
  return Status;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
  return gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Controller);
}

constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, AheadOfEveryDriver, nullptr, nullptr};

// The load options as the text bcfg stores: UCS-2, NUL-terminated or not.
void PrintLoadOptions(const EFI_LOADED_IMAGE_PROTOCOL *Image) {
  CHAR16 Line[80] = u"driver probe loaded, options: ";
  UINTN At = 30;
  const auto *Text = static_cast<const CHAR16 *>(Image->LoadOptions);
  for (UINTN Index = 0; Text != nullptr && Index < Image->LoadOptionsSize / sizeof(CHAR16) && Text[Index] != 0 &&
                        At + 3 < sizeof(Line) / sizeof(Line[0]);
       ++Index) {
    Line[At++] = Text[Index];
  }
  Line[At++] = u'\r';
  Line[At++] = u'\n';
  Line[At] = 0;
  Print(Line);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image)))) {
    return EFI_LOAD_ERROR;
  }
  PrintLoadOptions(Image);
  gBinding.ImageHandle = ImageHandle;
  gBinding.DriverBindingHandle = ImageHandle;
  return gBS->InstallMultipleProtocolInterfaces(&gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &gBinding, nullptr);
}
