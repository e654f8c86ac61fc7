// The driver binding: the managed network service takes every simple network controller, starts and
// initialises its card when nobody has, and polls it in the background.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "MnpImpl.h"
#include "ServiceDriver.h"

EFI_STATUS EFIAPI MnpEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *);
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *);
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children);
constinit SERVICE_DRIVER gDriver = ServiceDriverOf(&gMnpDriverBinding, u"Managed Network Driver");

// Runs every poll period at TPL_CALLBACK. Frames are taken first, then the deferred work their
// completions may have queued is dispatched.
VOID EFIAPI PollNotify(EFI_EVENT, VOID *Context) {
  MnpPollDevice(static_cast<MNP_DEVICE *>(Context));
  MnpDispatchDpcs();
}

// A trial open: BY_DRIVER fails when a driver already holds the card, this one included, so a
// controller is not taken twice. The protocol is closed again at once because Start opens it for
// itself.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, reinterpret_cast<VOID **>(&Snp),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gBS->CloseProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

// Brings the card to the initialised state unless it is there already (another user may have started it).
EFI_STATUS BringUpCard(MNP_DEVICE *Device) {
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = Device->Snp;
  if (Snp->Mode->State == EfiSimpleNetworkStopped) {
    EFI_STATUS Status = Snp->Start(Snp);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // Set before Initialize is tried, so that if it fails, Start's error path still stops the card
    // through BringDownCard.
    Device->SnpStartedHere = TRUE;
  }
  // The state is read afresh: a card that was stopped has just become started and goes on to be
  // initialised in the same call. A card already initialised passes both tests untouched.
  if (Snp->Mode->State == EfiSimpleNetworkStarted) {
    EFI_STATUS Status = Snp->Initialize(Snp, 0, 0);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// A card that was found already started is left running, since whoever started it may still be
// using it.
VOID BringDownCard(MNP_DEVICE *Device) {
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = Device->Snp;
  if (Device->SnpStartedHere) {
    Snp->Shutdown(Snp);
    Snp->Stop(Snp);
  }
}

// Also takes a half-built device: the record was allocated zeroed, so a null field marks a
// resource that was never made. The timer is closed before the memory goes, because PollNotify
// holds the device as its context.
VOID FreeDevice(MNP_DEVICE *Device) {
  if (Device->PollTimer != nullptr) {
    gBS->CloseEvent(Device->PollTimer);
  }
  if (Device->SpentRecycle != nullptr) {
    gBS->CloseEvent(Device->SpentRecycle);
  }
  if (Device->RxBuffer != nullptr) {
    PoolFree(Device->RxBuffer);
  }
  if (Device->TxBuffer != nullptr) {
    PoolFree(Device->TxBuffer);
  }
  PoolFree(Device);
}

// Builds the device step by step; after the card is opened, each step runs only if the ones before
// it succeeded, and a failure falls through to one cleanup block. Ownership of the record passes
// to the controller through the installed VLAN configuration protocol, from which DeviceOf gets it
// back.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  auto *Device = static_cast<MNP_DEVICE *>(PoolAllocZero(sizeof(MNP_DEVICE)));
  if (Device == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Device->Signature = MNP_DEVICE_SIGNATURE;
  Device->Controller = Controller;
  Device->ImageHandle = This->DriverBindingHandle;
  InitListHead(&Device->Services);
  MnpInitializeVlanConfig(&Device->VlanConfig);
  EFI_STATUS Status =
      gBS->OpenProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, reinterpret_cast<VOID **>(&Device->Snp),
                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    PoolFree(Device);
    return Status;
  }
  // A controller without a path is still a card; its VLANs then get paths of their own node alone.
  gBS->HandleProtocol(Controller, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Device->DevicePath));
  Status = BringUpCard(Device);
  if (!EFI_ERROR(Status)) {
    // Room for the largest packet, its media header and a VLAN tag: for a card with 1500 and 14
    // bytes this gives 1518 with the 4-byte tag.
    Device->BufferSize = Device->Snp->Mode->MaxPacketSize + Device->Snp->Mode->MediaHeaderSize + VLAN_TAG_SIZE;
    Device->RxBuffer = static_cast<UINT8 *>(PoolAlloc(Device->BufferSize));
    Device->TxBuffer = static_cast<UINT8 *>(PoolAlloc(Device->BufferSize));
    Status = Device->RxBuffer == nullptr || Device->TxBuffer == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PollNotify, Device, &Device->PollTimer);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Device->SpentRecycle);  // a stand-in until one is
  }
  if (!EFI_ERROR(Status)) {
    // 100000 units of 100 ns make a poll every 10 ms.
    Status = gBS->SetTimer(Device->PollTimer, TimerPeriodic, MNP_POLL_PERIOD);
  }
  MNP_SERVICE *Untagged = nullptr;
  if (!EFI_ERROR(Status)) {
    Status = MnpAddService(Device, 0, 0, &Untagged);
  }
  if (!EFI_ERROR(Status)) {
    Status =
        gBS->InstallMultipleProtocolInterfaces(&Controller, &gEfiVlanConfigProtocolGuid, &Device->VlanConfig, nullptr);
    // The service exists by now, so it has to be removed here; the common cleanup below knows
    // nothing of services.
    if (EFI_ERROR(Status)) {
      MnpRemoveService(Untagged);
    }
  }
  if (EFI_ERROR(Status)) {
    // The card is shut down while its protocol is still open, and the device is freed last because
    // the steps before it read from it.
    BringDownCard(Device);
    gBS->CloseProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, This->DriverBindingHandle, Controller);
    FreeDevice(Device);
    return Status;
  }
  // Done only once nothing can fail any more. It returns no status, so the controller counts as
  // started whatever becomes of its VLANs.
  MnpRestoreVlans(Device);
  return EFI_SUCCESS;
}

// Finds the device from the VLAN configuration protocol embedded in it. Null means Start has not
// completed on this controller, or Stop has already taken the protocol away.
MNP_DEVICE *DeviceOf(EFI_HANDLE Controller) {
  EFI_VLAN_CONFIG_PROTOCOL *VlanConfig = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiVlanConfigProtocolGuid, reinterpret_cast<VOID **>(&VlanConfig),
                                  gMnpDriverBinding.DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  return MNP_DEVICE_FROM_VLAN_CONFIG(VlanConfig);
}

// With children: the VLAN handles and the children of the services named are destroyed. Without: the
// controller goes back to how it was, once every service is empty.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
  MNP_DEVICE *Device = DeviceOf(Controller);
  if (Device == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  if (Count != 0) {
    for (UINTN Index = 0; Index < Count; Index++) {
      // Removing a service or child can unlink the current node, so the next one is fetched
      // beforehand.
      FOR_EACH_LINK_SAFE(Link, Next, &Device->Services) {
        MNP_SERVICE *Service = RecordOf<MNP_SERVICE>(Link);
        EFI_STATUS Destroyed = EFI_SUCCESS;
        // The untagged service sits on the controller's own handle and is left out here; it goes
        // only in the call without children.
        if (Service->VlanId != 0 && Service->Handle == Children[Index]) {
          Destroyed = MnpRemoveService(Service);
        } else {
          FOR_EACH_LINK_SAFE(Child, After, &Service->Children) {
            if (RecordOf<MNP_INSTANCE>(Child)->Handle == Children[Index]) {
              Destroyed = Service->ServiceBinding.DestroyChild(&Service->ServiceBinding, Children[Index]);
              break;
            }
          }
        }
        // One failure does not stop the rest from being tried; the caller gets the last error
        // seen.
        if (EFI_ERROR(Destroyed)) {
          Status = Destroyed;
        }
      }
    }
    return Status;
  }
  MNP_SERVICE *Untagged = MnpFindService(Device, 0);
  // The list is circular, so these two links prove that the untagged service is its only member:
  // the head points to it and it points back to the head.
  if (Untagged == nullptr || Device->Services.ForwardLink != &Untagged->Link ||
      Untagged->Link.ForwardLink != &Device->Services) {
    return EFI_DEVICE_ERROR;  // a VLAN handle is still there
  }
  // The VLAN protocol goes first, so that no new VLAN can be asked for while the device is taken
  // apart.
  Status =
      gBS->UninstallMultipleProtocolInterfaces(Controller, &gEfiVlanConfigProtocolGuid, &Device->VlanConfig, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = MnpRemoveService(Untagged);
  if (EFI_ERROR(Status)) {
    // A child could not be destroyed and the device stays. Without its protocol back, DeviceOf
    // would not find it and a later Stop could not succeed.
    gBS->InstallMultipleProtocolInterfaces(&Controller, &gEfiVlanConfigProtocolGuid, &Device->VlanConfig, nullptr);
    return Status;
  }
  BringDownCard(Device);
  gBS->CloseProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, This->DriverBindingHandle, Controller);
  FreeDevice(Device);
  return EFI_SUCCESS;
}

}  // namespace

constinit EFI_DRIVER_BINDING_PROTOCOL gMnpDriverBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};
// Filled in by MnpEntry when the DPC service is present; null otherwise.
constinit DPC_PROTOCOL *gMnpDpc = nullptr;

// The returned status is that of the driver's installation alone: a missing DPC service does not
// fail the entry. The lookup happens once here and is not repeated in this file.
EFI_STATUS EFIAPI MnpEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_STATUS Status = ServiceDriverInstall(ImageHandle, SystemTable, &gDriver);
  if (!EFI_ERROR(Status)) {
    // Without the DPC service completions still run; callers that queue their work there dispatch it.
    gBS->LocateProtocol(&gDpcProtocolGuid, nullptr, reinterpret_cast<VOID **>(&gMnpDpc));
  }
  return Status;
}
