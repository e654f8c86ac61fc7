/*
 * Runs the PCD service against plain functions that take the place of boot and runtime services
 * and keep their state in the current PcdServiceRig. The constructor hooks these functions into
 * the service tables and sets mRig, through which they find the rig, as their signatures carry no
 * context. Load then copies the databases, has the service take them in and install its protocols,
 * and picks the interfaces out of the map that InstallMultiple filled. Tests look at that same
 * state to see what the service did.
 */
#include "PcdServiceRig.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>

#include "FakeMachine.h"
#include "Service.h"

namespace {

// Set by the constructor and cleared by the destructor, so one rig may live at a time and the
// service can be called only while it does.
constinit PcdServiceRig *mRig = nullptr;
EFI_RUNTIME_SERVICES mRuntime;

EFI_TPL EFIAPI RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = mRig->Tpl;
  EXPECT_GE(NewTpl, Old) << "RaiseTPL to a lower level";
  mRig->Tpl = NewTpl;
  return Old;
}

VOID EFIAPI RestoreTpl(EFI_TPL OldTpl) {
  EXPECT_LE(OldTpl, mRig->Tpl) << "RestoreTPL to a higher level";
  mRig->Tpl = OldTpl;
}

EFI_STATUS EFIAPI InstallMultiple(EFI_HANDLE *Handle, ...) {
  // The address of this static serves as a handle that is not null; its value is not used.
  static int HandleValue;
  *Handle = &HandleValue;
  va_list Args;
  va_start(Args, Handle);
  // The arguments are pairs of GUID and interface, ended by a null GUID. The interface must be
  // fetched in the body, before the next GUID is read.
  while (EFI_GUID *Guid = va_arg(Args, EFI_GUID *)) {
    mRig->Protocols[GuidKey(*Guid)] = va_arg(Args, VOID *);
  }
  va_end(Args);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *Guid, VOID *, VOID **Interface) {
  auto Found = mRig->Protocols.find(GuidKey(*Guid));
  if (Found == mRig->Protocols.end()) {
    return EFI_NOT_FOUND;
  }
  *Interface = Found->second;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data) {
  auto Found = mRig->Variables.find({Name, GuidKey(*Guid)});
  if (Found == mRig->Variables.end()) {
    return EFI_NOT_FOUND;
  }
  // Attributes are filled in before the size check, so a probe with size 0 and no buffer learns
  // both the attributes and the size needed.
  if (Attributes != nullptr) {
    *Attributes = Found->second.Attributes;
  }
  if (*Size < Found->second.Data.size()) {
    *Size = Found->second.Data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  *Size = Found->second.Data.size();
  std::copy(Found->second.Data.begin(), Found->second.Data.end(), static_cast<uint8_t *>(Data));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 Attributes, UINTN Size, VOID *Data) {
  if (EFI_ERROR(mRig->SetVariableStatus)) {
    return mRig->SetVariableStatus;
  }
  auto Found = mRig->Variables.find({Name, GuidKey(*Guid)});
  // This check stands before the delete branch, so a delete has to name the stored attributes as
  // well.
  if (Found != mRig->Variables.end() && Found->second.Attributes != Attributes) {
    return EFI_INVALID_PARAMETER;  // as a real store: an existing variable keeps its attributes
  }
  if (Size == 0) {
    return mRig->Variables.erase({Name, GuidKey(*Guid)}) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;  // deletes
  }
  auto *Bytes = static_cast<uint8_t *>(Data);
  mRig->Variables[{Name, GuidKey(*Guid)}] = {Attributes, std::vector<uint8_t>(Bytes, Bytes + Size)};
  return EFI_SUCCESS;
}

// Records the request and does not make later writes fail; repeated requests are kept, so that
// tests can count them.
EFI_STATUS EFIAPI LockVariable(const VARIABLE_LOCK_PROTOCOL *, const CHAR16 *Name, const EFI_GUID *Guid) {
  mRig->Locked.push_back({Name, GuidKey(*Guid)});
  return EFI_SUCCESS;
}

}  // namespace

std::string GuidKey(const EFI_GUID &Guid) {
  // The length is given explicitly because a GUID may contain zero bytes, which would otherwise
  // cut the key short.
  return std::string(reinterpret_cast<const char *>(&Guid), sizeof(Guid));
}

PcdServiceRig &PcdServiceRig::Current() {
  return *mRig;
}

PcdServiceRig::PcdServiceRig() {
  FakeMachine &Machine = FakeMachine::Get();
  Machine.Reset();
  Machine.BootServices.RaiseTPL = RaiseTpl;
  Machine.BootServices.RestoreTPL = RestoreTpl;
  Machine.BootServices.InstallMultipleProtocolInterfaces = InstallMultiple;
  Machine.BootServices.LocateProtocol = LocateProtocol;
  mRuntime = {};
  mRuntime.GetVariable = GetVariable;
  mRuntime.SetVariable = SetVariable;
  gRT = &mRuntime;
  mRig = this;
}

PcdServiceRig::~PcdServiceRig() {
  mRig = nullptr;
}

EFI_STATUS PcdServiceRig::Load(const std::string &Description) {
  return Load(pcdgen::BuildImages(pcdgen::ParseDescription(Description)));
}

EFI_STATUS PcdServiceRig::Load(const pcdgen::Images &Built, bool WithHob) {
  return WithHob ? Load(Built.DxeImage, &Built.PeiDatabase, &Built.PeiImage) : Load(Built.DxeImage, nullptr, nullptr);
}

EFI_STATUS PcdServiceRig::Load(const std::vector<uint8_t> &DxeSection, const std::vector<uint8_t> *PeiDatabase,
                               const std::vector<uint8_t> *PeiImage) {
  auto Keep = [&](const std::vector<uint8_t> *Bytes) -> AlignedBytes * {
    if (Bytes == nullptr) {
      return nullptr;
    }
    // The copies last as long as the rig, so pointers into them stay good after the caller's
    // images are gone, which are temporaries in Load(Description). Growing the vector moves the
    // unique_ptrs but not the objects they own.
    Storage_.push_back(std::make_unique<AlignedBytes>(*Bytes));
    return Storage_.back().get();
  };
  AlignedBytes *Dxe = Keep(&DxeSection);
  AlignedBytes *PeiDb = Keep(PeiDatabase);
  AlignedBytes *Pei = Keep(PeiImage);
  EFI_STATUS Status = PcdLoadDatabases(Dxe->Data(), Dxe->Size, PeiDb ? PeiDb->Data() : nullptr, PeiDb ? PeiDb->Size : 0,
                                       Pei ? Pei->Data() : nullptr, Pei ? Pei->Size : 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PcdCreateTokenSpaceBuffer();
  Status = PcdCreateCallbackTable();
  EFI_HANDLE Handle = nullptr;
  if (!EFI_ERROR(Status)) {
    Status = PcdInstallProtocols(&Handle);
  }
  // A protocol that was not installed is read from the map as null.
  Pcd = static_cast<PCD_PROTOCOL *>(Protocols[GuidKey(gPcdProtocolGuid)]);
  EfiPcd = static_cast<EFI_PCD_PROTOCOL *>(Protocols[GuidKey(gEfiPcdProtocolGuid)]);
  Info = static_cast<GET_PCD_INFO_PROTOCOL *>(Protocols[GuidKey(gGetPcdInfoProtocolGuid)]);
  EfiInfo = static_cast<EFI_GET_PCD_INFO_PROTOCOL *>(Protocols[GuidKey(gEfiGetPcdInfoProtocolGuid)]);
  return Status;
}

void PcdServiceRig::InstallVariableLock() {
  Lock_.LockVariable = LockVariable;
  Protocols[GuidKey(gVariableLockProtocolGuid)] = &Lock_;
}

std::string PcdServiceRig::TakeDebugOutput() {
  return FakeMachine::Get().Uart.TakeTransmitted();
}
