// Loading a save file: every record is read and checked before any variable is set, so a damaged file sets
// nothing. Sizes are checked against what is left of the file before anything is allocated, and a name must
// be whole UCS-2 characters ending in its NUL.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "DmpStore.h"

namespace {

// One loaded record, held in a single pool block: this structure, then the name, then the data.
// Name and Data point into the same block, so one PoolFree releases everything and neither may be
// freed alone.
struct DMPSTORE_VARIABLE {
  // Checked by VariableOf each time it steps from a list link back to its record.
  UINT32 Signature;
  CHAR16 *Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT32 DataSize;
  UINT8 *Data;
  EFI_LIST_ENTRY Link;
};

enum class LoadFault { None, Format, Memory };

// A short read counts as a failure: the read call puts the number of bytes it got in Read, and
// fewer than asked for means the file ended early.
BOOLEAN ReadExactly(SHELL_FILE_HANDLE File, VOID *Buffer, UINTN Size) {
  UINTN Read = Size;
  return !EFI_ERROR(ShellLibReadFile(File, &Read, Buffer)) && Read == Size;
}

// Copies the bytes because a field may lie at any offset: behind a name of 6 bytes the attributes
// start at 30, which is not a multiple of 4.
UINT32 ReadUint32(CONST UINT8 *Bytes) {
  UINT32 Value = 0;
  CopyMem(&Value, Bytes, sizeof(Value));
  return Value;
}

// One record at the file's position, appended to Variables; *Length is the record's size.
LoadFault ReadRecord(SHELL_FILE_HANDLE File, UINT64 Left, EFI_LIST_ENTRY *Variables, UINT64 *Length) {
  UINT8 Sizes[8];
  if (Left < sizeof(Sizes) || !ReadExactly(File, Sizes, sizeof(Sizes))) {
    return LoadFault::Format;
  }
  const UINT32 NameSize = ReadUint32(Sizes);
  const UINT32 DataSize = ReadUint32(Sizes + 4);
  *Length = static_cast<UINT64>(NameSize) + DataSize + kDmpStoreRecordOverhead;
  // The sum is made in 64 bits, so two sizes near 4 GB can't wrap to a small length. The overhead
  // of 32 is 8 for the sizes, 16 for the GUID, 4 for the attributes and 4 for the CRC. The name
  // "Boot0000" takes 18 bytes with its NUL, so with 10 bytes of data the record is 60 long.
  if (*Length > Left || NameSize < sizeof(CHAR16) || NameSize % sizeof(CHAR16) != 0) {
    return LoadFault::Format;
  }
  const UINTN RecordSize = static_cast<UINTN>(*Length);
  auto *Record = static_cast<UINT8 *>(PoolAllocZero(RecordSize));
  if (Record == nullptr) {
    return LoadFault::Memory;
  }
  ShellPoolGuard Guard{Record};
  // The sizes were read separately but the CRC covers them too, so they go back to the front of
  // the record.
  CopyMem(Record, Sizes, sizeof(Sizes));
  if (!ReadExactly(File, Record + sizeof(Sizes), RecordSize - sizeof(Sizes))) {
    return LoadFault::Format;
  }
  UINT32 Crc = 0;
  gBS->CalculateCrc32(Record, RecordSize - 4, &Crc);
  CONST auto *Name = reinterpret_cast<CONST CHAR16 *>(Record + 8);
  // The CRC alone doesn't prove the name is terminated. Printing, matching and SetVariable all
  // read up to a NUL, so the last character has to be one.
  if (Crc != ReadUint32(Record + RecordSize - 4) || Name[NameSize / sizeof(CHAR16) - 1] != u'\0') {
    return LoadFault::Format;
  }
  // A second block is needed because Record is freed when this method returns, while the list
  // outlives it.
  auto *Variable = static_cast<DMPSTORE_VARIABLE *>(PoolAllocZero(sizeof(DMPSTORE_VARIABLE) + NameSize + DataSize));
  if (Variable == nullptr) {
    return LoadFault::Memory;
  }
  Variable->Signature = kDmpStoreSignature;
  Variable->Name = reinterpret_cast<CHAR16 *>(Variable + 1);
  Variable->Data = reinterpret_cast<UINT8 *>(Variable + 1) + NameSize;
  CopyMem(Variable->Name, Name, NameSize);
  // Offsets follow the name's length: with an 18-byte name the GUID is at 26, the attributes at 42
  // and the data at 46, and 10 bytes of data put the CRC at 56. Save writes the same layout, so
  // the two must change together.
  CopyMem(&Variable->Guid, Record + 8 + NameSize, sizeof(EFI_GUID));
  Variable->Attributes = ReadUint32(Record + 24 + NameSize);
  Variable->DataSize = DataSize;
  CopyMem(Variable->Data, Record + 28 + NameSize, DataSize);
  InsertEntryAtTail(Variables, &Variable->Link);
  return LoadFault::None;
}

// Steps back from the embedded link to the start of its record. Passing the list head would give a
// bogus record, which is what the signature check is there to notice.
DMPSTORE_VARIABLE *VariableOf(EFI_LIST_ENTRY *Link) {
  auto *Variable = reinterpret_cast<DMPSTORE_VARIABLE *>(reinterpret_cast<UINT8 *>(Link) -
                                                         __builtin_offsetof(DMPSTORE_VARIABLE, Link));
  ASSERT_TEXT(Variable->Signature == kDmpStoreSignature, "CR has Bad Signature");
  return Variable;
}

// Runs only after the whole file was accepted, and goes in file order. A variable the firmware
// refuses is reported and the remaining ones are still tried.
VOID SetChosen(DMPSTORE_RUN *Run, EFI_LIST_ENTRY *Variables) {
  for (EFI_LIST_ENTRY *Link = GetFirstNode(Variables); Link != Variables; Link = GetNextNode(Variables, Link)) {
    DMPSTORE_VARIABLE *Variable = VariableOf(Link);
    if (!DmpStoreChosen(Run, Variable->Name, &Variable->Guid)) {
      continue;
    }
    DmpStorePrintHeader(Variable->Attributes, &Variable->Guid, Variable->Name, Variable->DataSize);
    Run->Found = TRUE;
    const EFI_STATUS Status =
        gRT->SetVariable(Variable->Name, &Variable->Guid, Variable->Attributes, Variable->DataSize, Variable->Data);
    if (EFI_ERROR(Status)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_LOAD_SET_FAIL, gDebug1PackageHandle, u"dmpstore", Variable->Name,
                      Status);
    }
  }
}

}  // namespace

SHELL_STATUS DmpStoreLoad(IN OUT DMPSTORE_RUN *Run) {
  UINT64 FileSize = 0;
  if (EFI_ERROR(ShellLibGetFileSize(Run->File, &FileSize))) {
    return SHELL_DEVICE_ERROR;
  }
  EFI_LIST_ENTRY Variables;
  InitListHead(&Variables);
  UINT64 Position = 0;
  LoadFault Fault = LoadFault::None;
  // ReadRecord accepts no record longer than what is left, so Position can reach FileSize but not
  // pass it. An empty file skips the loop and sets nothing.
  while (Position < FileSize && Fault == LoadFault::None) {
    UINT64 Length = 0;
    Fault = ReadRecord(Run->File, FileSize - Position, &Variables, &Length);
    Position += Fault == LoadFault::None ? Length : 0;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (Fault != LoadFault::None || Position != FileSize) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_LOAD_BAD_FILE, gDebug1PackageHandle, u"dmpstore");
    Status = Fault == LoadFault::Memory ? SHELL_OUT_OF_RESOURCES : SHELL_VOLUME_CORRUPTED;
  } else {
    SetChosen(Run, &Variables);
  }
  // Runs after success and failure alike, since a bad record may follow good ones already in the
  // list. The link lies inside the block being freed, so it is taken out first.
  while (!IsListEmpty(&Variables)) {
    EFI_LIST_ENTRY *Link = GetFirstNode(&Variables);
    RemoveListEntry(Link);
    PoolFree(VariableOf(Link));
  }
  return Status;
}
