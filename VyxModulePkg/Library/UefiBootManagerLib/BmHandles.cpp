// Small helpers over the protocol database shared by the library's parts.
#include "BmInternal.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

// Wraps boot-services lookups so that a failed call comes back as an empty list or a null pointer
// instead of a status. The list keeps its pointer and count in step: when the lookup fails both
// are cleared, so a loop over it runs zero times and the destructor has nothing to free. The path
// and protocol lookups hand out what the protocol database holds, while the candidate filter takes
// over pool memory from whoever offers it. Callers feed that filter one path after another and
// stop at the first true.
HandleList::HandleList(EFI_GUID *Protocol) {
  if (EFI_ERROR(gBS->LocateHandleBuffer(Protocol == nullptr ? AllHandles : ByProtocol, Protocol, nullptr, &mCount,
                                        &mHandles))) {
    mHandles = nullptr;
    mCount = 0;
  }
}

HandleList::~HandleList() {
  if (mHandles != nullptr) {
    PoolFree(mHandles);
  }
}

VOID *ProtocolOf(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  VOID *Interface = nullptr;
  return EFI_ERROR(gBS->HandleProtocol(Handle, Protocol, &Interface)) ? nullptr : Interface;
}

EFI_HANDLE LocatePathHandle(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL *Path, EFI_DEVICE_PATH_PROTOCOL **Remaining) {
  // LocateDevicePath advances the pointer it is given, so a copy is passed. *Remaining is written
  // on success and left as it was on failure.
  EFI_DEVICE_PATH_PROTOCOL *Rest = Path;
  EFI_HANDLE Handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(Protocol, &Rest, &Handle))) {
    return nullptr;
  }
  if (Remaining != nullptr) {
    *Remaining = Rest;
  }
  return Handle;
}

bool IsNode(const EFI_DEVICE_PATH_PROTOCOL *Node, UINT8 Type, UINT8 SubType) {
  return DevicePathType(Node) == Type && DevicePathSubType(Node) == SubType;
}

// Takes ownership of the candidate. With candidates A, B, C and A as the previous answer, A sets
// mTake and is freed, then B is kept and ends the search. If nothing equals the previous path,
// Result stays null.
bool NextCandidate::Offer(EFI_DEVICE_PATH_PROTOCOL *Candidate) {
  if (Candidate == nullptr) {
    return false;
  }
  if (mTake) {
    mResult = Candidate;
    return true;
  }
  const UINTN Size = GetDevicePathSize(Candidate);
  // Sizes are compared first so that CompareMem stays inside the shorter path.
  mTake = Size == GetDevicePathSize(mPrevious) && CompareMem(Candidate, mPrevious, Size) == 0;
  PoolFree(Candidate);
  return false;
}

bool IsAutoCreated(const LOAD_OPTION_RECORD &Option) {
  // The size test comes first, so the GUID comparison never reads beyond shorter optional data.
  return Option.OptionalDataSize == sizeof(EFI_GUID) &&
         CompareMem(Option.OptionalData, &gBootManagerAutoCreateGuid, sizeof(EFI_GUID)) == 0;
}
