// Manages each whole disk (a block device that is no partition) by opening its device path, and creates one
// child under it whose device path adds a controller node; the child holds the parent's path open as a child.
#include <Uefi.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverConfiguration2.h>
#include <Protocol/DriverDiagnostics2.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>

// Implements a UEFI bus driver whose entry point publishes the driver binding together with
// naming, diagnostics and configuration protocols on the image handle. The firmware then calls
// Supported and Start per controller, and Start leaves two opens on the disk's device path: one by
// the driver and one on behalf of the child. Stop undoes them in the opposite order, children
// first and the disk last. No per-device record is kept; the state lives in the handle database,
// and the child's path is fetched back from its handle when it is destroyed.
EFI_STATUS EFIAPI ChildBusDriverEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// The node length is stored as a low and a high byte. The structure is 8 bytes, a 4-byte header
// and a 32-bit controller number, so the bytes are 8 and 0.
constexpr CONTROLLER_DEVICE_PATH kChildNode = {
    {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, {sizeof(CONTROLLER_DEVICE_PATH), 0}}, 0};

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *);
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *);
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children);
EFI_STATUS EFIAPI DriverName(EFI_COMPONENT_NAME2_PROTOCOL *, CHAR8 *Language, CHAR16 **Name);
EFI_STATUS EFIAPI ControllerName(EFI_COMPONENT_NAME2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE Child, CHAR8 *Language,
                                 CHAR16 **Name);

EFI_STATUS EFIAPI RunDiagnostics(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE,
                                 EFI_DRIVER_DIAGNOSTIC_TYPE Type, CHAR8 *, EFI_GUID **ErrorType, UINTN *Size,
                                 CHAR16 **Buffer);

EFI_STATUS EFIAPI SetOptions(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE, CHAR8 *,
                             EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action);
EFI_STATUS EFIAPI OptionsValid(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE);
EFI_STATUS EFIAPI ForceDefaults(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE, UINT32 DefaultType,
                                EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action);

// Both handles are null here because they are known only at run time; the entry point fills them
// in before the protocol is installed.
constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};
constinit CHAR8 gLanguages[] = "en";
constinit EFI_COMPONENT_NAME2_PROTOCOL gNames = {DriverName, ControllerName, gLanguages};
constinit EFI_DRIVER_DIAGNOSTICS2_PROTOCOL gDiagnostics = {RunDiagnostics, gLanguages};
constinit EFI_DRIVER_CONFIGURATION2_PROTOCOL gConfiguration = {SetOptions, OptionsValid, ForceDefaults, gLanguages};

// Returns null both for a handle that is not a whole disk and for one whose path cannot be opened
// with the given attributes. With BY_DRIVER, success also leaves an open that the caller has to
// close, using the same agent and controller.
EFI_DEVICE_PATH_PROTOCOL *WholeDiskPath(EFI_HANDLE Controller, EFI_HANDLE Agent, UINT32 Attributes) {
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  // Media is read only if the lookup succeeded, which the short-circuit guarantees.
  if (EFI_ERROR(gBS->HandleProtocol(Controller, &gEfiBlockIoProtocolGuid, reinterpret_cast<VOID **>(&BlockIo))) ||
      BlockIo->Media->LogicalPartition) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Path), Agent,
                                  Controller, Attributes))) {
    return nullptr;
  }
  return Path;
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  if (WholeDiskPath(Controller, This->DriverBindingHandle, EFI_OPEN_PROTOCOL_BY_DRIVER) == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // The test must leave no trace: if this open stayed, the same BY_DRIVER open in Start would be
  // refused as already started.
  gBS->CloseProtocol(Controller, &gEfiDevicePathProtocolGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

// Keeps the BY_DRIVER open on success, since that is what marks the disk as managed by this
// driver. On failure every step taken so far is undone, so the disk can be offered to a driver
// again.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  EFI_DEVICE_PATH_PROTOCOL *Parent = WholeDiskPath(Controller, This->DriverBindingHandle, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (Parent == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // The result is a new pool allocation, separate from the parent's path. Once installed it has to
  // outlive the child's handle, and DestroyChild frees it.
  EFI_DEVICE_PATH_PROTOCOL *ChildPath = AppendDeviceNode(Parent, &kChildNode.Header);
  // A null handle makes the install call create a new one.
  EFI_HANDLE Child = nullptr;
  EFI_STATUS Status = ChildPath == nullptr ? EFI_OUT_OF_RESOURCES
                                           : gBS->InstallMultipleProtocolInterfaces(&Child, &gEfiDevicePathProtocolGuid,
                                                                                    ChildPath, nullptr);
  VOID *Held = nullptr;
  if (!EFI_ERROR(Status)) {
    // This open records the parent and child relation in the handle database. The firmware uses it
    // to find the children it passes to Stop.
    Status = gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, &Held, This->DriverBindingHandle, Child,
                               EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    if (EFI_ERROR(Status)) {
      // The path has to come off the child handle before the cleanup below frees it; otherwise the
      // handle would point at freed pool.
      gBS->UninstallMultipleProtocolInterfaces(Child, &gEfiDevicePathProtocolGuid, ChildPath, nullptr);
    }
  }
  if (EFI_ERROR(Status)) {
    if (ChildPath != nullptr) {
      PoolFree(ChildPath);
    }
    gBS->CloseProtocol(Controller, &gEfiDevicePathProtocolGuid, This->DriverBindingHandle, Controller);
  }
  return Status;
}

// Takes down one child in the reverse order of Start: the child's open on the parent, then its
// protocol, then the path's memory. If the protocol cannot be removed, the child stays and its
// path is not freed.
EFI_STATUS DestroyChild(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_HANDLE Child) {
  EFI_DEVICE_PATH_PROTOCOL *ChildPath = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Child, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&ChildPath)))) {
    return EFI_DEVICE_ERROR;
  }
  gBS->CloseProtocol(Controller, &gEfiDevicePathProtocolGuid, This->DriverBindingHandle, Child);
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(Child, &gEfiDevicePathProtocolGuid, ChildPath, nullptr);
  // Something still uses the child's path, so the child remains. Opening the parent for it again
  // restores the relation, and a later Stop can find the child and retry.
  if (EFI_ERROR(Status)) {
    VOID *Held = nullptr;
    gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, &Held, This->DriverBindingHandle, Child,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    return Status;
  }
  PoolFree(ChildPath);
  return EFI_SUCCESS;
}

// The firmware calls this first with the children to destroy, then with a count of zero to release
// the controller itself. Closing the disk's path is therefore left to the zero-count call.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
  if (Count == 0) {
    return gBS->CloseProtocol(Controller, &gEfiDevicePathProtocolGuid, This->DriverBindingHandle, Controller);
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < Count; Index++) {
    // One failing child does not end the loop; the rest are still destroyed, and the error is
    // reported afterwards.
    if (EFI_ERROR(DestroyChild(This, Controller, Children[Index]))) {
      Status = EFI_DEVICE_ERROR;
    }
  }
  return Status;
}

// Accepts exactly "en": "en-US" fails at the third character. The tests run left to right, so a
// shorter string such as "e" stops at its terminator and nothing past it is read.
BOOLEAN IsEnglish(CONST CHAR8 *Language) {
  return Language != nullptr && Language[0] == 'e' && Language[1] == 'n' && Language[2] == '\0';
}

EFI_STATUS EFIAPI DriverName(EFI_COMPONENT_NAME2_PROTOCOL *, CHAR8 *Language, CHAR16 **Name) {
  if (Name == nullptr || !IsEnglish(Language)) {
    // A null Name takes precedence: it gives EFI_INVALID_PARAMETER even when the language is
    // unsupported too.
    return Name == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
  }
  *Name = const_cast<CHAR16 *>(u"Child Bus Driver");
  return EFI_SUCCESS;
}

// The answer depends only on whether a child handle is given. The controller itself is not
// checked, so any handle gets one of the two names.
EFI_STATUS EFIAPI ControllerName(EFI_COMPONENT_NAME2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE Child, CHAR8 *Language,
                                 CHAR16 **Name) {
  if (Name == nullptr || !IsEnglish(Language)) {
    return Name == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
  }
  *Name = const_cast<CHAR16 *>(Child != nullptr ? u"Child Bus Child" : u"Child Bus Disk");
  return EFI_SUCCESS;
}

// Only the standard test exists; it always passes and reports nothing.
EFI_STATUS EFIAPI RunDiagnostics(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE,
                                 EFI_DRIVER_DIAGNOSTIC_TYPE Type, CHAR8 *, EFI_GUID **ErrorType, UINTN *Size,
                                 CHAR16 **Buffer) {
  *ErrorType = nullptr;
  *Size = 0;
  *Buffer = nullptr;
  return Type == EfiDriverDiagnosticTypeStandard ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Nothing to set: the options are always valid, and only the safe defaults exist.
EFI_STATUS EFIAPI SetOptions(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE, CHAR8 *,
                             EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  *Action = EfiDriverConfigurationActionNone;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OptionsValid(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ForceDefaults(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE, EFI_HANDLE, UINT32 DefaultType,
                                EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  *Action = EfiDriverConfigurationActionNone;
  // The action has been written by now, so a refused default type still reports that nothing needs
  // to be done.
  return DefaultType == EFI_DRIVER_CONFIGURATION_SAFE_DEFAULTS ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Stops managing every controller first; a controller that will not let go keeps the driver loaded.
EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (!EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles))) {
    for (UINTN Index = 0; Index < Count; Index++) {
      // The image handle can stand for the driver here because the entry point uses it as the
      // DriverBindingHandle too. Handles this driver does not manage are left as they are, and the
      // status is ignored because the uninstall below decides the outcome.
      gBS->DisconnectController(Handles[Index], ImageHandle, nullptr);
    }
    PoolFree(Handles);
  }
  // The protocol and interface pairs must match those installed by the entry point, or the call
  // fails as a whole and removes none of them.
  return gBS->UninstallMultipleProtocolInterfaces(ImageHandle, &gEfiDriverBindingProtocolGuid, &gBinding,
                                                  &gEfiComponentName2ProtocolGuid, &gNames,
                                                  &gEfiDriverDiagnostics2ProtocolGuid, &gDiagnostics,
                                                  &gEfiDriverConfiguration2ProtocolGuid, &gConfiguration, nullptr);
}

}  // namespace

EFI_STATUS EFIAPI ChildBusDriverEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  // This has to run first, as the code below reaches the boot services through gBS.
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Both handles must be set before the install, because the firmware may use the binding as soon
  // as it is published.
  gBinding.ImageHandle = ImageHandle;
  gBinding.DriverBindingHandle = ImageHandle;
  Status = gBS->InstallMultipleProtocolInterfaces(&ImageHandle, &gEfiDriverBindingProtocolGuid, &gBinding,
                                                  &gEfiComponentName2ProtocolGuid, &gNames,
                                                  &gEfiDriverDiagnostics2ProtocolGuid, &gDiagnostics,
                                                  &gEfiDriverConfiguration2ProtocolGuid, &gConfiguration, nullptr);
  if (!EFI_ERROR(Status)) {
    // The hook is set only once the protocols are in place, so Unload does not run against a
    // partial installation.
    Image->Unload = Unload;
  }
  return Status;
}
