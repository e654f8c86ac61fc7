/*
 * Replaces SetVariable and UpdateCapsule in the runtime services table with wrappers that call the
 * saved originals and then advance mCount. An event at the exit from boot services runs Unwrap,
 * which puts the originals back. While the wrappers are not in force, before OutsideWritesWatch
 * succeeds or after Unwrap, OutsideWritesCount advances the count itself at each look.
 */
#include <OutsideWrites.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

constinit bool mWatching = false;
constinit UINT64 mCount = 0;
constinit EFI_SET_VARIABLE mSetVariable = nullptr;
constinit EFI_UPDATE_CAPSULE mUpdateCapsule = nullptr;

// A call that fails may still have written part of a file: every call counts.
EFI_STATUS EFIAPI CountedSetVariable(IN CHAR16 *VariableName, IN EFI_GUID *VendorGuid, IN UINT32 Attributes,
                                     IN UINTN DataSize, IN VOID *Data) {
  EFI_STATUS Status = mSetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  // Counted after the call, so that a count read while the write is still running differs from the
  // one after it.
  ++mCount;
  return Status;
}

EFI_STATUS EFIAPI CountedUpdateCapsule(IN EFI_CAPSULE_HEADER **CapsuleHeaderArray, IN UINTN CapsuleCount,
                                       IN EFI_PHYSICAL_ADDRESS ScatterGatherList) {
  EFI_STATUS Status = mUpdateCapsule(CapsuleHeaderArray, CapsuleCount, ScatterGatherList);
  ++mCount;
  return Status;
}

VOID UpdateRuntimeCrc() {
  // The checksum covers its own field, which must be zero while it is computed.
  gRT->Hdr.CRC32 = 0;
  gBS->CalculateCrc32(gRT, gRT->Hdr.HeaderSize, &gRT->Hdr.CRC32);
}

// Puts back what is still ours: the firmware may have put its runtime forms in already.
VOID EFIAPI Unwrap(IN EFI_EVENT, IN VOID *) {
  if (gRT->SetVariable == CountedSetVariable) {
    gRT->SetVariable = mSetVariable;
  }
  if (gRT->UpdateCapsule == CountedUpdateCapsule) {
    gRT->UpdateCapsule = mUpdateCapsule;
  }
  UpdateRuntimeCrc();
  mWatching = false;
}

}  // namespace

EFI_STATUS OutsideWritesWatch() {
  // Wrapping twice would save the wrappers as the originals, and they would then call themselves
  // without end.
  if (mWatching) {
    return EFI_SUCCESS;
  }
  EFI_EVENT Event = nullptr;
  // Created before the table is touched, so a failure here leaves the services as they were.
  if (EFI_STATUS Status = gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, Unwrap, nullptr, &Event);
      EFI_ERROR(Status)) {
    return Status;
  }
  mSetVariable = gRT->SetVariable;
  mUpdateCapsule = gRT->UpdateCapsule;
  gRT->SetVariable = CountedSetVariable;
  gRT->UpdateCapsule = CountedUpdateCapsule;
  UpdateRuntimeCrc();
  mWatching = true;
  return EFI_SUCCESS;
}

UINT64 OutsideWritesCount() {
  return mWatching ? mCount : ++mCount;
}
