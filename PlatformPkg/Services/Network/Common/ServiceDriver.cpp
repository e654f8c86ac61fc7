/*
 * Carries the parts of a network service driver that don't depend on its protocol: installing and
 * unloading the image, naming the driver, destroying children and finding the controller behind a
 * handle. ServiceDriverInstall has to run first, because it sets up the gBS that the rest calls
 * through. Unloading and the controller lookup both rely on the firmware's open records, where a
 * BY_DRIVER entry whose agent is the image shows that the driver holds a protocol. TplGuard ties a
 * raised task priority to a scope.
 */
#include "ServiceDriver.h"

#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/LoadedImage.h>

EFI_STATUS ServiceDriverInstall(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable, IN SERVICE_DRIVER *Driver,
                                IN EFI_IMAGE_UNLOAD Unload) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Driver->Binding->ImageHandle = ImageHandle;
  Driver->Binding->DriverBindingHandle = ImageHandle;
  Status = gBS->InstallMultipleProtocolInterfaces(&ImageHandle, &gEfiDriverBindingProtocolGuid, Driver->Binding,
                                                  &gEfiComponentName2ProtocolGuid, Driver->Names, nullptr);
  if (!EFI_ERROR(Status)) {
    // Set only once the protocols are in, so a failed install leaves no unload hook behind.
    Image->Unload = Unload;
  }
  return Status;
}

namespace {

// Whether Image still holds a protocol of Handle BY_DRIVER.
BOOLEAN Holds(EFI_HANDLE Handle, EFI_HANDLE Image) {
  EFI_GUID **Protocols = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &Protocols, &Count))) {
    return FALSE;
  }
  BOOLEAN Held = FALSE;
  for (UINTN Index = 0; Index < Count && !Held; Index++) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
    UINTN Opens = 0;
    // A protocol that can't be queried counts as not held, and the search goes on.
    if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, Protocols[Index], &Entries, &Opens))) {
      continue;
    }
    for (UINTN Open = 0; Open < Opens; Open++) {
      Held =
          Held || (Entries[Open].AgentHandle == Image && (Entries[Open].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0);
    }
    PoolFree(Entries);
  }
  PoolFree(Protocols);
  return Held;
}

}  // namespace

EFI_STATUS ServiceDriverUnload(IN EFI_HANDLE ImageHandle, IN SERVICE_DRIVER *Driver) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // The result is ignored because the list covers all handles, and many of them were never
    // managed by this driver.
    gBS->DisconnectController(Handles[Index], ImageHandle, nullptr);
  }
  PoolFree(Handles);
  // What counts is whether any controller still holds on, whatever each disconnect said.
  Status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN InUse = FALSE;
  for (UINTN Index = 0; Index < Count && !InUse; Index++) {
    InUse = Holds(Handles[Index], ImageHandle);
  }
  PoolFree(Handles);
  if (InUse) {
    return EFI_ACCESS_DENIED;
  }
  // Reached only when no handle is held any more; until then the binding stays installed and the
  // driver keeps working.
  return gBS->UninstallMultipleProtocolInterfaces(ImageHandle, &gEfiDriverBindingProtocolGuid, Driver->Binding,
                                                  &gEfiComponentName2ProtocolGuid, Driver->Names, nullptr);
}

EFI_STATUS ServiceDriverName(IN SERVICE_DRIVER *Driver, IN CHAR8 *Language, OUT CHAR16 **Name) {
  if (Language == nullptr || Name == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Takes "en" and tags such as "en-US" but not "eng". The tests run left to right and stop at a
  // terminator, so a shorter string is not read past its end.
  if (Language[0] != 'e' || Language[1] != 'n' || (Language[2] != '\0' && Language[2] != '-')) {
    return EFI_UNSUPPORTED;
  }
  *Name = const_cast<CHAR16 *>(Driver->DriverName);
  return EFI_SUCCESS;
}

EFI_STATUS ServiceDestroyChildren(IN EFI_SERVICE_BINDING_PROTOCOL *Binding, IN UINTN Count, IN EFI_HANDLE *Children) {
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < Count; Index++) {
    const EFI_STATUS Destroyed = Binding->DestroyChild(Binding, Children[Index]);
    // One failure doesn't stop the loop: the remaining children are still destroyed.
    if (EFI_ERROR(Destroyed) && Destroyed != EFI_UNSUPPORTED) {
      Status = Destroyed;
    }
  }
  return Status;
}

EFI_HANDLE ServiceControllerOf(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, IN EFI_HANDLE Image) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, Protocol, &Entries, &Count))) {
    return Handle;
  }
  EFI_HANDLE Controller = Handle;
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Entries[Index].AgentHandle == Image && (Entries[Index].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
      // For a managed network child that MnpLinkOpen made, this is the controller it passed when
      // opening the child BY_DRIVER.
      Controller = Entries[Index].ControllerHandle;
      break;
    }
  }
  PoolFree(Entries);
  return Controller;
}

// Level must not be below the current one, as RaiseTPL can't lower it. Guards nest, each restoring
// the level it found.
TplGuard::TplGuard(EFI_TPL Level) : Saved_(gBS->RaiseTPL(Level)) {}

TplGuard::~TplGuard() {
  gBS->RestoreTPL(Saved_);
}
