// The simple network interface behind a network service handle, and whether its link is up.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/AdapterInformation.h>
#include <Protocol/SimpleNetwork.h>

namespace {

// Finds out whether a network link is up, by one of two ways. A service handle is first resolved
// to the handle that carries the simple network interface. The timed query then prefers the
// adapter information protocol, which can report a state that is not settled yet and is polled in
// steps of this length. Without that protocol, or when it does not support the query, the simple
// network interface is asked once, and may be initialized just to read its link.
constexpr UINT64 kMediaPollStep = 1000000;  // 100 ms in 100-ns units

// Brings an initialized interface down and up again, so that its mode reads the link afresh, and
// puts its receive filters back.
EFI_STATUS ReinitializeForMedia(EFI_SIMPLE_NETWORK_PROTOCOL *Snp, BOOLEAN *MediaPresent) {
  EFI_SIMPLE_NETWORK_MODE *Mode = Snp->Mode;
  const UINT32 Setting = Mode->ReceiveFilterSetting;
  const UINT32 Mask = Mode->ReceiveFilterMask;
  // A count above the mode's array size is treated as no list at all, so the copy never reads past
  // the array.
  const UINT32 McastCount = Mode->MCastFilterCount <= MAX_MCAST_FILTER_CNT ? Mode->MCastFilterCount : 0;
  EFI_MAC_ADDRESS *McastList = nullptr;
  if (McastCount != 0) {
    // The list is copied before the interface goes down, because the filters are put back from
    // these saved values and not from the mode.
    McastList = static_cast<EFI_MAC_ADDRESS *>(PoolAllocCopy(McastCount * sizeof(EFI_MAC_ADDRESS), Mode->MCastFilter));
    ASSERT_NOT_NULL(McastList);
    if (McastList == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  // Each step runs only if the one before succeeded, and the first error is what the caller gets.
  // The list is freed on either path.
  EFI_STATUS Status = Snp->Shutdown(Snp);
  if (!EFI_ERROR(Status)) {
    Status = Snp->Stop(Snp);
  }
  if (!EFI_ERROR(Status)) {
    Status = Snp->Start(Snp);
  }
  if (!EFI_ERROR(Status)) {
    Status = Snp->Initialize(Snp, 0, 0);
  }
  if (!EFI_ERROR(Status)) {
    *MediaPresent = Mode->MediaPresent;
    // The third argument names the filters to turn off: the supported ones that were not set. With
    // Mask 0x1F and Setting 0x05 that is 0x1A. Without saved addresses the multicast list is reset
    // instead.
    Status = Snp->ReceiveFilters(Snp, Setting, Mask ^ Setting, McastCount == 0, McastCount, McastList);
  }
  if (McastList != nullptr) {
    PoolFree(McastList);
  }
  return Status;
}

// One reading of the adapter's media state; the block the protocol returns is always freed.
EFI_STATUS ReadMediaState(EFI_ADAPTER_INFORMATION_PROTOCOL *Aip, EFI_STATUS *MediaState) {
  VOID *Block = nullptr;
  UINTN Size = 0;
  const EFI_STATUS Status = Aip->GetInformation(Aip, &gEfiAdapterInfoMediaStateGuid, &Block, &Size);
  if (!EFI_ERROR(Status) && Block != nullptr && Size >= sizeof(EFI_ADAPTER_INFO_MEDIA_STATE)) {
    *MediaState = static_cast<EFI_ADAPTER_INFO_MEDIA_STATE *>(Block)->MediaState;
  }
  if (Block != nullptr) {
    gBS->FreePool(Block);
  }
  // A success with too short a block is turned into an error, as MediaState was not written in
  // that case.
  if (!EFI_ERROR(Status) && Size < sizeof(EFI_ADAPTER_INFO_MEDIA_STATE)) {
    return EFI_DEVICE_ERROR;
  }
  return Status;
}

// Waits one poll step on a timer that the first call creates and later calls reuse. When setting
// the timer fails, it is closed and nulled here, so the caller has nothing to close after an
// error.
EFI_STATUS WaitOneStep(EFI_EVENT *Timer) {
  if (*Timer == nullptr && EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, Timer))) {
    *Timer = nullptr;
    return EFI_DEVICE_ERROR;
  }
  if (EFI_ERROR(gBS->SetTimer(*Timer, TimerRelative, kMediaPollStep))) {
    gBS->CloseEvent(*Timer);
    *Timer = nullptr;
    return EFI_DEVICE_ERROR;
  }
  // Short stalls between the checks let a firmware whose clock moves only while it waits get there.
  while (gBS->CheckEvent(*Timer) == EFI_NOT_READY) {
    gBS->Stall(100);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_HANDLE EFIAPI NetFindSnpHandle(IN EFI_HANDLE ServiceHandle, OUT EFI_SIMPLE_NETWORK_PROTOCOL **Snp OPTIONAL) {
  EFI_SIMPLE_NETWORK_PROTOCOL *Found = nullptr;
  EFI_HANDLE Handle = ServiceHandle;
  if (EFI_ERROR(gBS->HandleProtocol(ServiceHandle, &gEfiSimpleNetworkProtocolGuid, (VOID **)&Found))) {
    // A service handle without the interface is usually a child of the one that has it, so the
    // closest handle along its device path is looked up.
    EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(ServiceHandle);
    if (Path == nullptr || EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleNetworkProtocolGuid, &Path, &Handle)) ||
        EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiSimpleNetworkProtocolGuid, (VOID **)&Found))) {
      return nullptr;
    }
  }
  if (Snp != nullptr) {
    *Snp = Found;
  }
  return Handle;
}

// MediaPresent is written only once the link has been read, so the caller's initial value survives
// an early error.
EFI_STATUS EFIAPI NetDetectMediaBySnp(IN EFI_HANDLE ServiceHandle, IN OUT BOOLEAN *MediaPresent) {
  ASSERT_NOT_NULL(MediaPresent);
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = nullptr;
  if (NetFindSnpHandle(ServiceHandle, &Snp) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_SIMPLE_NETWORK_MODE *Mode = Snp->Mode;
  if (!Mode->MediaPresentSupported) {
    return EFI_UNSUPPORTED;
  }
  // GetStatus is called for its effect on the mode, whose MediaPresent is read next; the interrupt
  // status and transmit buffer are not asked for.
  EFI_STATUS Status = Snp->GetStatus(Snp, nullptr, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Mode->MediaPresent) {
    *MediaPresent = TRUE;
    return EFI_SUCCESS;
  }
  // Some interfaces only read the link when they are initialized: bring the interface through
  // that state and leave it as it was found.
  switch (Mode->State) {
    case EfiSimpleNetworkInitialized:
      return ReinitializeForMedia(Snp, MediaPresent);
    case EfiSimpleNetworkStarted:
      // Initialize needs a started interface, and Shutdown below takes it back to the started
      // state.
      if (EFI_ERROR(Snp->Initialize(Snp, 0, 0))) {
        return EFI_DEVICE_ERROR;
      }
      *MediaPresent = Mode->MediaPresent;
      Snp->Shutdown(Snp);
      return EFI_SUCCESS;
    case EfiSimpleNetworkStopped:
      Status = Snp->Start(Snp);
      if (EFI_ERROR(Status)) {
        Snp->Stop(Snp);
        return Status;
      }
      if (EFI_ERROR(Snp->Initialize(Snp, 0, 0))) {
        Snp->Stop(Snp);
        return EFI_DEVICE_ERROR;
      }
      *MediaPresent = Mode->MediaPresent;
      Snp->Shutdown(Snp);
      Snp->Stop(Snp);
      return EFI_SUCCESS;
    default:
      return EFI_DEVICE_ERROR;
  }
}

// Timeout counts 100-ns units and is spent in whole steps: 2500000 allows two waits, and the
// remaining 500000 is not used. With less than one step, a state of EFI_NOT_READY is returned with
// EFI_SUCCESS, as nothing was waited for. EFI_TIMEOUT means that waiting took place and the state
// was still not ready.
EFI_STATUS EFIAPI NetMediaStateWithTimeout(IN EFI_HANDLE ServiceHandle, IN UINT64 Timeout, OUT EFI_STATUS *MediaState) {
  ASSERT_NOT_NULL(MediaState);
  *MediaState = EFI_SUCCESS;
  const EFI_HANDLE SnpHandle = NetFindSnpHandle(ServiceHandle, nullptr);
  if (SnpHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_ADAPTER_INFORMATION_PROTOCOL *Aip = nullptr;
  // This start value sends a handle without the adapter protocol down the same path as an adapter
  // that does not support the query.
  EFI_STATUS Status = EFI_UNSUPPORTED;
  if (!EFI_ERROR(gBS->HandleProtocol(SnpHandle, &gEfiAdapterInformationProtocolGuid, (VOID **)&Aip))) {
    Status = ReadMediaState(Aip, MediaState);
    if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
      return Status;
    }
  }
  if (!EFI_ERROR(Status)) {
    EFI_EVENT Timer = nullptr;
    bool Waited = false;
    while (*MediaState == EFI_NOT_READY && Timeout >= kMediaPollStep) {
      Status = WaitOneStep(&Timer);
      if (EFI_ERROR(Status)) {
        return Status;
      }
      Waited = true;
      Timeout -= kMediaPollStep;
      Status = ReadMediaState(Aip, MediaState);
      if (EFI_ERROR(Status)) {
        gBS->CloseEvent(Timer);
        return Status;
      }
    }
    if (Timer != nullptr) {
      gBS->CloseEvent(Timer);
    }
    return Waited && *MediaState == EFI_NOT_READY ? EFI_TIMEOUT : EFI_SUCCESS;
  }
  BOOLEAN MediaPresent = TRUE;
  Status = NetDetectMediaBySnp(SnpHandle, &MediaPresent);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *MediaState = MediaPresent ? EFI_SUCCESS : EFI_NO_MEDIA;
  return EFI_SUCCESS;
}
