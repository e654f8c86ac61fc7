// Status codes and performance records of the boot manager, both through optional platform protocols.
#include <Library/UefiBootManagerLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/PerformanceMeasurement.h>
#include <Protocol/StatusCode.h>

#include "BmInternal.h"

namespace {

// Sends status codes and performance measurements through protocols that may be absent. Both
// interfaces are located on demand and kept once found, so a miss is tried again at the next call.
// A failed variable write takes the longest way: its details are packed into a record, the record
// is put behind a status code data header, and the whole goes out as an error code. The caller
// still gets the status of the write itself, whatever becomes of the report.
constexpr EFI_STATUS_CODE_VALUE SetVariableFailed = 0x03058002;
constexpr UINTN LocalRecordSize = 512;

constinit EFI_STATUS_CODE_PROTOCOL *mStatusCode = nullptr;
constinit PERFORMANCE_MEASUREMENT_PROTOCOL *mPerformance = nullptr;

EFI_STATUS_CODE_PROTOCOL *StatusCodeProtocol() {
  if (mStatusCode == nullptr) {
    VOID *Interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiStatusCodeRuntimeProtocolGuid, nullptr, &Interface))) {
      mStatusCode = static_cast<EFI_STATUS_CODE_PROTOCOL *>(Interface);
    }
  }
  return mStatusCode;
}

EFI_STATUS GetPerformanceProtocol() {
  if (mPerformance != nullptr) {
    return EFI_SUCCESS;
  }
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gPerformanceMeasurementProtocolGuid, nullptr, &Interface))) {
    return EFI_NOT_FOUND;
  }
  ASSERT_NOT_NULL(Interface);
  mPerformance = static_cast<PERFORMANCE_MEASUREMENT_PROTOCOL *>(Interface);
  return mPerformance != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_TPL CurrentTpl() {
  // Boot services have no plain query for the current TPL, but raising it returns the old level,
  // which is restored at once.
  const EFI_TPL Tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(Tpl);
  return Tpl;
}

// The record of a failed SetVariable: GUID, name size, data size, status and attributes, then name and data.
#pragma pack(push, 1)
struct SetVariableFailure {
  EFI_GUID Guid;
  UINT64 NameSize;
  UINT64 DataSize;
  UINT64 SetStatus;
  UINT32 Attributes;
  UINT32 Reserved;
};
#pragma pack(pop)
// The name is copied to the offset given by this size, so a change here moves everything behind
// it: 16 + 3 * 8 + 2 * 4 = 48.
static_assert(sizeof(SetVariableFailure) == 48);

}  // namespace

EFI_STATUS EFIAPI ReportStatusCode(IN UINT32 Type, IN UINT32 Value) {
  // Type can carry severity bits besides the kind, so they are masked off for the range check; the
  // protocol still receives the full Type.
  const UINT32 Kind = Type & EFI_STATUS_CODE_TYPE_MASK;
  if (Kind < EFI_PROGRESS_CODE || Kind > EFI_DEBUG_CODE) {
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS_CODE_PROTOCOL *Protocol = StatusCodeProtocol();
  if (Protocol == nullptr) {
    return EFI_UNSUPPORTED;
  }
  return Protocol->ReportStatusCode(Type, Value, 0, &gBootManagerMenuFileGuid, nullptr);
}

EFI_STATUS EFIAPI ReportErrorWithData(IN UINT32 Value, IN CONST VOID *ExtendedData OPTIONAL,
                                      IN UINTN ExtendedDataSize) {
  ASSERT((ExtendedData == nullptr) == (ExtendedDataSize == 0));
  if (gBS == nullptr || gBS->AllocatePool == nullptr) {
    return EFI_UNSUPPORTED;
  }
  UINT8 Local[LocalRecordSize];
  UINT8 *Record = nullptr;
  // Pool services may be called up to TPL_NOTIFY, so above that level the stack buffer has to do.
  // The size bound is the range of the header's 16-bit size field.
  if (CurrentTpl() <= TPL_NOTIFY && ExtendedDataSize <= 0xFFFF) {
    Record = static_cast<UINT8 *>(PoolAllocBootData(sizeof(EFI_STATUS_CODE_DATA) + ExtendedDataSize));
  }
  UINT8 *Used = Record;
  if (Used == nullptr) {
    // The header takes 20 bytes, which leaves 492 for data on the stack. Larger data is given up
    // here, including sizes over 0xFFFF, for which the pool was not tried.
    if (ExtendedDataSize > LocalRecordSize - sizeof(EFI_STATUS_CODE_DATA)) {
      DEBUG_MSG(DebugLevelError, "Status code extended data is too large to be reported!\n");
      return EFI_OUT_OF_RESOURCES;
    }
    Used = Local;
  }
  EFI_STATUS_CODE_DATA Header{sizeof(EFI_STATUS_CODE_DATA), UINT16(ExtendedDataSize), gEfiStatusCodeSpecificDataGuid};
  CopyMem(Used, &Header, sizeof(Header));
  if (ExtendedDataSize != 0) {
    CopyMem(Used + sizeof(Header), ExtendedData, ExtendedDataSize);
  }
  EFI_STATUS Status = EFI_UNSUPPORTED;
  if (EFI_STATUS_CODE_PROTOCOL *Protocol = StatusCodeProtocol(); Protocol != nullptr) {
    Status = Protocol->ReportStatusCode(EFI_ERROR_CODE, Value, 0, &gBootManagerMenuFileGuid,
                                        reinterpret_cast<EFI_STATUS_CODE_DATA *>(Used));
  }
  if (Record != nullptr) {
    PoolFree(Record);
  }
  return Status;
}

EFI_STATUS EFIAPI SetVariableReportingFailure(IN CONST CHAR16 *VariableName, IN CONST EFI_GUID *VendorGuid,
                                              IN UINT32 Attributes, IN UINTN DataSize, IN CONST VOID *Data) {
  const EFI_STATUS Status = gRT->SetVariable(const_cast<CHAR16 *>(VariableName), const_cast<EFI_GUID *>(VendorGuid),
                                             Attributes, DataSize, const_cast<VOID *>(Data));
  if (!EFI_ERROR(Status)) {
    return Status;
  }
  const UINTN NameSize = StrSize(VariableName);
  // For the name MemoryTypeInformation, 21 characters and the terminator make 44 bytes, so the
  // data starts at 48 + 44 = 92.
  const UINTN RecordSize = sizeof(SetVariableFailure) + NameSize + DataSize;
  auto *Record = static_cast<UINT8 *>(PoolAlloc(RecordSize));
  // Without memory the report is dropped, but the caller still learns why the write failed.
  if (Record == nullptr) {
    return Status;
  }
  const SetVariableFailure Failure{*VendorGuid, NameSize, DataSize, Status, Attributes, 0};
  CopyMem(Record, &Failure, sizeof(Failure));
  CopyMem(Record + sizeof(Failure), VariableName, NameSize);
  // A delete passes no data, so the copy depends on the size and Data may then be null.
  if (DataSize != 0) {
    CopyMem(Record + sizeof(Failure) + NameSize, Data, DataSize);
  }
  ReportErrorWithData(SetVariableFailed, Record, RecordSize);
  PoolFree(Record);
  return Status;
}

EFI_STATUS EFIAPI LogPerformanceEntry(IN CONST CHAR8 *Name, IN UINT32 Identifier) {
  // A missing protocol gives EFI_OUT_OF_RESOURCES here but EFI_NOT_FOUND in BootAttemptRecord, so
  // a caller can't test both for the same value.
  if (EFI_ERROR(GetPerformanceProtocol())) {
    return EFI_OUT_OF_RESOURCES;
  }
  return mPerformance->AddMeasurement(&gBootManagerMenuFileGuid, nullptr, Name, 0, 0, Identifier, PerfEntry);
}

// The start and end records differ in the last argument alone, so both calls for one attempt must
// pass the same OptionNumber.
EFI_STATUS BootAttemptRecord(UINTN OptionNumber, bool End) {
  if (EFI_ERROR(GetPerformanceProtocol())) {
    return EFI_NOT_FOUND;
  }
  return mPerformance->AddMeasurement(gImageHandle, nullptr, "BdsAttempt", 0, 0, UINT32(OptionNumber),
                                      End ? PerfEndEntry : PerfStartEntry);
}
