// The boot services of images, the driver model and the watchdog.
#include "Core/Machine.h"
#include "Core/Text.h"

namespace hostfw {
namespace {

// The services below reach the machine through here, so EnterBootServices has run before any of
// them touches an image, a driver or the watchdog.
Machine &Enter() {
  Machine &machine = Machine::Current();
  machine.EnterBootServices();
  return machine;
}

EFI_STATUS EFIAPI LoadImage(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path, VOID *buffer,
                            UINTN size, EFI_HANDLE *image) {
  return Enter().GetImages().Load(bootPolicy, parent, path, buffer, size, image);
}
EFI_STATUS EFIAPI StartImage(EFI_HANDLE image, UINTN *exitDataSize, CHAR16 **exitData) {
  return Enter().GetImages().Start(image, exitDataSize, exitData);
}
// When the image ends itself from its entry point, this does not return: Images::Exit throws, and
// control resumes in the StartImage call that started the image. A return to the caller means
// either a refusal or the unloading of an image that was never started.
EFI_STATUS EFIAPI Exit(EFI_HANDLE image, EFI_STATUS status, UINTN exitDataSize, CHAR16 *exitData) {
  return Enter().GetImages().Exit(image, status, exitDataSize, exitData);
}
EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE image) {
  return Enter().GetImages().Unload(image);
}

EFI_STATUS EFIAPI ConnectController(EFI_HANDLE controller, EFI_HANDLE *drivers, EFI_DEVICE_PATH_PROTOCOL *remaining,
                                    BOOLEAN recursive) {
  // Any nonzero BOOLEAN counts as true.
  return Enter().Drivers().Connect(controller, drivers, remaining, recursive != FALSE);
}
EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  return Enter().Drivers().Disconnect(controller, driver, child);
}

EFI_STATUS EFIAPI SetWatchdogTimer(UINTN timeout, UINT64 code, UINTN dataSize, CHAR16 *data) {
  Machine &machine = Enter();
  // A null data pointer is accepted only with a size of 0; the check comes before SetWatchdog, so
  // a refused call leaves the current watchdog as it was.
  if (dataSize != 0 && data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const std::string text = Utf8(TextIn(data, dataSize));
  // The callback may run long after this call, so it holds its own copy of the text rather than
  // the caller's pointer. A timeout of 0 stops the watchdog, and the callback then does not run.
  machine.GetEvents().SetWatchdog(timeout, [&machine, code, text] {
    machine.EndRun(RunEnded{RunEndKind::Watchdog, EfiResetCold, code, text});
  });
  return EFI_SUCCESS;
}

}  // namespace

// Sets only the entries implemented here and leaves the rest of the table alone.
void FillImageServices(EFI_BOOT_SERVICES &table) {
  table.LoadImage = LoadImage;
  table.StartImage = StartImage;
  table.Exit = Exit;
  table.UnloadImage = UnloadImage;
  table.ConnectController = ConnectController;
  table.DisconnectController = DisconnectController;
  table.SetWatchdogTimer = SetWatchdogTimer;
}

}  // namespace hostfw
