// The driver binding: every controller with a VLAN configuration protocol gets the VLAN form on a child
// handle of its own, and `drvcfg -s` shows those forms through the driver configuration protocol.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/DriverConfiguration2.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/LoadedImage.h>

#include "VlanConfigImpl.h"

namespace {

constinit EFI_GUID mPrivateGuid = kVlanConfigPrivateGuid;
constinit EFI_GUID mFormSetGuid = kVlanConfigFormSetGuid;

constexpr CHAR16 kTitlePrefix[] = u"VLAN Configuration (MAC:";

// The node that sets the child's device path apart from its controller's. The length is stored low
// byte first: 20 bytes, a 4-byte header and a 16-byte GUID, give {20, 0}.
constinit VENDOR_DEVICE_PATH mVendorNode = {
    {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {UINT8(sizeof(VENDOR_DEVICE_PATH)), 0}}, kVlanConfigFormSetGuid};

// The starting state that Start copies for each controller. The null pointers matter:
// VlanUninstallForm reads them as "not made yet" when an install stopped early.
constinit VLAN_FORM_PRIVATE mVlanFormPrivateTemplate = {VLAN_FORM_PRIVATE_SIGNATURE,
                                                        {VlanExtractConfig, VlanRouteConfig, VlanCallback},
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        nullptr,
                                                        0,
                                                        {}};

// Turns the interface found under the private GUID back into the driver's record, and asserts the
// signature to catch a pointer of another kind.
VLAN_FORM_PRIVATE *CheckedRecord(VOID *Interface) {
  auto *PrivateData = static_cast<VLAN_FORM_PRIVATE *>(Interface);
  ASSERT_TEXT(PrivateData->Signature == VLAN_FORM_PRIVATE_SIGNATURE,
              "PrivateData->Signature == ((('V') | ('C' << 8)) | ((('P') | ('D' << 8)) << 16))");
  return PrivateData;
}

// "VLAN Configuration (MAC:" + the MAC text + ")", sized from the address rather than a fixed buffer.
EFI_STATUS StoreTitle(VLAN_FORM_PRIVATE *PrivateData) {
  // The prefix's size already counts its NUL, and the 1 is for the closing parenthesis. With 12
  // characters of MAC text this is 25 + 12 + 1 = 38 characters, NUL included.
  const UINTN Length = sizeof(kTitlePrefix) / sizeof(CHAR16) + StrLen(PrivateData->MacString) + 1;
  auto *Title = static_cast<CHAR16 *>(PoolAllocZero(Length * sizeof(CHAR16)));
  if (Title == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  StrCopyS(Title, Length, kTitlePrefix);
  StrAppendS(Title, Length, PrivateData->MacString);
  StrAppendS(Title, Length, u")");
  // HiiStoreString gives 0 on failure, and the second string is then not tried. Both strings must
  // already exist in the published package, so this runs after HiiPublishPackageList.
  const bool Stored = HiiStoreString(PrivateData->HiiHandle, STR_VLAN_FORM_SET_TITLE_HELP, Title) != 0 &&
                      HiiStoreString(PrivateData->HiiHandle, STR_VLAN_FORM_HELP, Title) != 0;
  PoolFree(Title);
  return Stored ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace

// Builds the child handle and its form in steps that depend on each other: path, handle, link to
// the controller, packages, title. It undoes nothing on failure; the caller runs
// VlanUninstallForm, which copes with a record filled only part way.
EFI_STATUS VlanInstallForm(VLAN_FORM_PRIVATE *PrivateData) {
  PrivateData->ChildDevicePath =
      AppendDeviceNode(PrivateData->ParentDevicePath, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&mVendorNode));
  if (PrivateData->ChildDevicePath == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // DriverHandle is still null here, so the call creates a new handle and writes it back. The
  // handle needs both protocols: the path names it, and the browser reaches the driver's callbacks
  // through the config access protocol.
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(
      &PrivateData->DriverHandle, &gEfiDevicePathProtocolGuid, PrivateData->ChildDevicePath,
      &gEfiHiiConfigAccessProtocolGuid, &PrivateData->ConfigAccess, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *VlanConfig = nullptr;
  // Opening by child controller records the new handle as a child of the controller. That is how
  // the firmware knows to hand it to Stop when the controller is disconnected.
  Status =
      gBS->OpenProtocol(PrivateData->ControllerHandle, &gEfiVlanConfigProtocolGuid, &VlanConfig,
                        PrivateData->ImageHandle, PrivateData->DriverHandle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The packages are tied to DriverHandle, which carries the config access protocol by now; the
  // form's questions are served from there.
  PrivateData->HiiHandle =
      HiiPublishPackageList(&mFormSetGuid, PrivateData->DriverHandle, VlanConfigStrings(), VlanConfigForms(), nullptr);
  if (PrivateData->HiiHandle == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The text is allocated here and kept in the record until VlanUninstallForm frees it.
  Status = NetGetMacString(PrivateData->ControllerHandle, &PrivateData->MacString);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return StoreTitle(PrivateData);
}

// Takes the form down and sets each released field to null, so it also serves a half-finished
// install. An error return leaves the record's pointers as they were, and the caller must keep the
// record for another attempt.
EFI_STATUS VlanUninstallForm(VLAN_FORM_PRIVATE *PrivateData) {
  // Not found: the child never opened the protocol, as when the form failed part way through its install.
  EFI_STATUS Status = gBS->CloseProtocol(PrivateData->ControllerHandle, &gEfiVlanConfigProtocolGuid,
                                         PrivateData->ImageHandle, PrivateData->DriverHandle);
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    return Status;
  }
  // A null handle means the protocols were not installed, or were removed by an earlier call.
  if (PrivateData->DriverHandle != nullptr) {
    Status = gBS->UninstallMultipleProtocolInterfaces(PrivateData->DriverHandle, &gEfiDevicePathProtocolGuid,
                                                      PrivateData->ChildDevicePath, &gEfiHiiConfigAccessProtocolGuid,
                                                      &PrivateData->ConfigAccess, nullptr);
    // The protocols are still on the child, for instance because someone uses them. The link
    // closed above is opened again, so the controller still lists the child and a later Stop can
    // find it.
    if (EFI_ERROR(Status)) {
      VOID *VlanConfig = nullptr;
      gBS->OpenProtocol(PrivateData->ControllerHandle, &gEfiVlanConfigProtocolGuid, &VlanConfig,
                        PrivateData->ImageHandle, PrivateData->DriverHandle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      return Status;
    }
    PrivateData->DriverHandle = nullptr;
  }
  // The path is freed only now, because until the uninstall succeeded it was the interface
  // installed on the child handle.
  if (PrivateData->ChildDevicePath != nullptr) {
    PoolFree(PrivateData->ChildDevicePath);
    PrivateData->ChildDevicePath = nullptr;
  }
  if (PrivateData->MacString != nullptr) {
    PoolFree(PrivateData->MacString);
    PrivateData->MacString = nullptr;
  }
  if (PrivateData->HiiHandle != nullptr) {
    HiiUnpublishPackageList(PrivateData->HiiHandle);
    PrivateData->HiiHandle = nullptr;
  }
  return EFI_SUCCESS;
}

namespace {

// Tests by really opening the VLAN protocol as a driver, which also fails when this or another
// driver already holds it. The test open is closed again at once, so that Start can make its own.
EFI_STATUS EFIAPI VlanConfigDriverBindingSupported(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE ControllerHandle,
                                                   IN EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *VlanConfig = nullptr;
  const EFI_STATUS Status = gBS->OpenProtocol(ControllerHandle, &gEfiVlanConfigProtocolGuid, &VlanConfig,
                                              This->DriverBindingHandle, ControllerHandle, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (!EFI_ERROR(Status)) {
    gBS->CloseProtocol(ControllerHandle, &gEfiVlanConfigProtocolGuid, This->DriverBindingHandle, ControllerHandle);
  }
  return Status;
}

// Opens the controller's VLAN protocol for good, builds a record from the template, installs the
// form and last of all puts the record on the controller under the private GUID. Status carries
// the first failure past the remaining steps to the one cleanup block at the end.
EFI_STATUS EFIAPI VlanConfigDriverBindingStart(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE ControllerHandle,
                                               IN EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *Tag = nullptr;
  // The private interface exists only where an earlier Start got to its end, so finding it means
  // this controller is already managed.
  if (!EFI_ERROR(gBS->OpenProtocol(ControllerHandle, &mPrivateGuid, &Tag, This->DriverBindingHandle, ControllerHandle,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_ALREADY_STARTED;
  }
  EFI_VLAN_CONFIG_PROTOCOL *VlanConfig = nullptr;
  EFI_STATUS Status =
      gBS->OpenProtocol(ControllerHandle, &gEfiVlanConfigProtocolGuid, reinterpret_cast<VOID **>(&VlanConfig),
                        This->DriverBindingHandle, ControllerHandle, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Read only: the path belongs to the controller and outlives the form.
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr;
  Status = gBS->OpenProtocol(ControllerHandle, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&DevicePath),
                             This->DriverBindingHandle, ControllerHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  VLAN_FORM_PRIVATE *PrivateData = nullptr;
  if (!EFI_ERROR(Status)) {
    // Each controller needs a copy of its own: the config access interface is a part of the
    // record, and handles and strings differ from one controller to the next.
    PrivateData = static_cast<VLAN_FORM_PRIVATE *>(PoolAllocCopy(sizeof(VLAN_FORM_PRIVATE), &mVlanFormPrivateTemplate));
    Status = PrivateData == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (!EFI_ERROR(Status)) {
    // The open and close calls in the form's install and uninstall name this handle as their
    // agent, so it must be the one used for the open above.
    PrivateData->ImageHandle = This->DriverBindingHandle;
    PrivateData->ControllerHandle = ControllerHandle;
    PrivateData->VlanConfig = VlanConfig;
    PrivateData->ParentDevicePath = DevicePath;
    Status = VlanInstallForm(PrivateData);
  }
  if (!EFI_ERROR(Status)) {
    // Installed last, so Stop and ShowForm can find a record only when its form is complete.
    Status = gBS->InstallMultipleProtocolInterfaces(&ControllerHandle, &mPrivateGuid, PrivateData, nullptr);
  }
  // Undoes the steps in reverse: the form, the record, then the open of the VLAN protocol.
  // PrivateData is null when the device path or the allocation failed, and then only the protocol
  // is closed.
  if (EFI_ERROR(Status)) {
    if (PrivateData != nullptr) {
      VlanUninstallForm(PrivateData);
      PoolFree(PrivateData);
    }
    gBS->CloseProtocol(ControllerHandle, &gEfiVlanConfigProtocolGuid, This->DriverBindingHandle, ControllerHandle);
  }
  return Status;
}

// The firmware stops a bus-like driver in two calls, first with the child handles and then with
// none. The first removes the form and keeps the record; the second removes the record itself and
// lets go of the controller.
EFI_STATUS EFIAPI VlanConfigDriverBindingStop(IN EFI_DRIVER_BINDING_PROTOCOL *This, IN EFI_HANDLE ControllerHandle,
                                              IN UINTN NumberOfChildren, IN EFI_HANDLE *ChildHandleBuffer) {
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(ControllerHandle, &mPrivateGuid, &Interface, This->DriverBindingHandle,
                                        ControllerHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VLAN_FORM_PRIVATE *PrivateData = CheckedRecord(Interface);
  if (NumberOfChildren != 0) {
    // There is one child per controller, so another count or handle does not belong to this
    // record.
    if (NumberOfChildren != 1 || ChildHandleBuffer == nullptr || ChildHandleBuffer[0] != PrivateData->DriverHandle) {
      return EFI_DEVICE_ERROR;
    }
    return VlanUninstallForm(PrivateData);
  }
  // This call expects the form to be gone already: it frees the record without touching the child
  // handle or its strings. If the interface cannot be removed, the record stays whole and
  // reachable.
  Status = gBS->UninstallMultipleProtocolInterfaces(ControllerHandle, &mPrivateGuid, PrivateData, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status =
      gBS->CloseProtocol(ControllerHandle, &gEfiVlanConfigProtocolGuid, This->DriverBindingHandle, ControllerHandle);
  PoolFree(PrivateData);
  return Status;
}

// The two null handles are filled in by the entry point before this is installed; the functions
// above use DriverBindingHandle as their agent in protocol calls.
constinit EFI_DRIVER_BINDING_PROTOCOL gVlanConfigDriverBinding = {VlanConfigDriverBindingSupported,
                                                                  VlanConfigDriverBindingStart,
                                                                  VlanConfigDriverBindingStop,
                                                                  0x0A,
                                                                  nullptr,
                                                                  nullptr};

// Finds the controller's record through the private GUID and asks the browser for its form set. A
// controller without a record is not managed here, which is reported as EFI_UNSUPPORTED.
EFI_STATUS ShowForm(EFI_FORM_BROWSER2_PROTOCOL *Browser, EFI_HANDLE ControllerHandle) {
  VOID *Interface = nullptr;
  EFI_STATUS Status =
      gBS->OpenProtocol(ControllerHandle, &mPrivateGuid, &Interface, gVlanConfigDriverBinding.DriverBindingHandle,
                        ControllerHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return EFI_UNSUPPORTED;
  }
  VLAN_FORM_PRIVATE *PrivateData = CheckedRecord(Interface);
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  // Form id 0 lets the browser begin with the first form of the set, the entry form. The requested
  // action comes back in Request and is not passed on.
  return Browser->SendForm(Browser, &PrivateData->HiiHandle, 1, &mFormSetGuid, 0, nullptr, &Request);
}

// The controller's form, or without one the form of every controller the driver manages in turn.
EFI_STATUS EFIAPI VlanSetOptions(IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *, IN EFI_HANDLE ControllerHandle,
                                 IN EFI_HANDLE ChildHandle, IN CHAR8 *,
                                 OUT EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired) {
  // A missing ActionRequired is reported first, even when a child was named too. Options belong to
  // the controller, so a request for a child is not supported.
  if (ActionRequired == nullptr || ChildHandle != nullptr) {
    return ActionRequired == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
  }
  *ActionRequired = EfiDriverConfigurationActionNone;
  EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Browser)))) {
    return EFI_UNSUPPORTED;
  }
  if (ControllerHandle != nullptr) {
    return ShowForm(Browser, ControllerHandle);
  }
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  // The private GUID is on each controller that Start finished, so this finds the managed ones
  // without a list in the driver. With none the lookup fails, and the answer is EFI_UNSUPPORTED.
  EFI_STATUS Status = gBS->LocateHandleBuffer(ByProtocol, &mPrivateGuid, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return EFI_UNSUPPORTED;
  }
  // The first form that returns an error ends the round, and that error is the result.
  for (UINTN Index = 0; Index < Count && !EFI_ERROR(Status); Index++) {
    Status = ShowForm(Browser, Handles[Index]);
  }
  gBS->FreePool(Handles);
  return Status;
}

EFI_STATUS EFIAPI VlanOptionsValid(IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *, IN EFI_HANDLE, IN EFI_HANDLE) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VlanForceDefaults(IN EFI_DRIVER_CONFIGURATION2_PROTOCOL *, IN EFI_HANDLE, IN EFI_HANDLE, IN UINT32,
                                    OUT EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *) {
  return EFI_UNSUPPORTED;
}

// A writable array, because the protocol's language field is a pointer to non-const characters.
constinit CHAR8 mLanguages[] = "en-US";
constinit EFI_DRIVER_CONFIGURATION2_PROTOCOL mDriverConfiguration = {VlanSetOptions, VlanOptionsValid,
                                                                     VlanForceDefaults, mLanguages};

// The network drivers' unload, and then the configuration protocol, which must not outlive the image.
EFI_STATUS EFIAPI VlanConfigUnload(IN EFI_HANDLE ImageHandle) {
  // When this fails the image stays loaded, so the configuration protocol is left in place as
  // well.
  const EFI_STATUS Status = NetDefaultUnload(ImageHandle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return gBS->UninstallMultipleProtocolInterfaces(ImageHandle, &gEfiDriverConfiguration2ProtocolGuid,
                                                  &mDriverConfiguration, nullptr);
}

}  // namespace

// Sets up the libraries by hand, in the order they depend on each other, and then publishes the
// driver. No controller is touched here: that waits until the firmware calls Supported and Start.
EFI_STATUS EFIAPI VlanConfigDriverEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = DebugSerialPortSetup();
  ASSERT_EFI_ERROR(Status);
  // This sets gBS, so it must come before the first use of boot services below.
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  Status = UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  ASSERT_EFI_ERROR(Status);
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  ASSERT_EFI_ERROR(Status);
  // Without an unload function the firmware would refuse to unload the image.
  Image->Unload = VlanConfigUnload;
  // Both handles must be set before the install below, since the firmware may use the binding as
  // soon as it is published.
  gVlanConfigDriverBinding.ImageHandle = ImageHandle;
  gVlanConfigDriverBinding.DriverBindingHandle = ImageHandle;
  return gBS->InstallMultipleProtocolInterfaces(&ImageHandle, &gEfiDriverBindingProtocolGuid, &gVlanConfigDriverBinding,
                                                &gEfiDriverConfiguration2ProtocolGuid, &mDriverConfiguration, nullptr);
}
