// The firmware's variables are collected first and handled from the last to the first, so the handling runs in
// the reverse of the enumeration order and the enumeration ends before the first delete, without recursing
// once per variable on the firmware's stack.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "DmpStore.h"

namespace {

// One enumerated variable: its GUID, then its name.
struct DMPSTORE_NAME {
  EFI_GUID Guid;
  // The name runs on past the structure's end, so an item must be allocated with room for the
  // whole string.
  CHAR16 Name[1];
};

// A growing array that owns its items. The destructor frees them and the array, so the walk can
// return at any point without cleaning up.
struct DMPSTORE_NAMES {
  DMPSTORE_NAME **Items = nullptr;
  UINTN Count = 0;
  UINTN Capacity = 0;

  // Copies the name and GUID, because the caller's buffer is overwritten by the next enumeration
  // step. FALSE means memory ran out; the items added before stay valid.
  BOOLEAN Add(CONST CHAR16 *Name, CONST EFI_GUID &Guid) {
    if (Count == Capacity) {
      // Room goes 64, 128, 256 and so on, so long enumerations reallocate rarely.
      const UINTN Grown = Capacity == 0 ? 64 : 2 * Capacity;
      auto *More = static_cast<DMPSTORE_NAME **>(
          PoolRealloc(Capacity * sizeof(DMPSTORE_NAME *), Grown * sizeof(DMPSTORE_NAME *), Items));
      if (More == nullptr) {
        return FALSE;
      }
      // Replaced only after the reallocation succeeded, so after a failure the destructor still
      // has the old array and its items.
      Items = More;
      Capacity = Grown;
    }
    auto *Item = static_cast<DMPSTORE_NAME *>(PoolAllocZero(sizeof(DMPSTORE_NAME) + StrSize(Name)));
    if (Item == nullptr) {
      return FALSE;
    }
    Item->Guid = Guid;
    CopyMem(Item->Name, Name, StrSize(Name));
    Items[Count++] = Item;
    return TRUE;
  }
  ~DMPSTORE_NAMES() {
    for (UINTN Index = 0; Index < Count; Index++) {
      PoolFree(Items[Index]);
    }
    ShellFreeIfSet(Items);
  }
};

// Every variable name the firmware gives; the result is what the walk answers when nothing is handled
// differently: success at the end of the enumeration, 7 when the firmware or memory failed, 21 on Ctrl-C.
SHELL_STATUS CollectNames(DMPSTORE_NAMES &Names) {
  // Room for just the NUL: an empty name asks the firmware for its first variable, and the buffer
  // grows once a real name needs more.
  UINTN BufferSize = sizeof(CHAR16);
  auto *Name = static_cast<CHAR16 *>(PoolAllocZero(BufferSize));
  EFI_GUID Guid = {};
  SHELL_STATUS Result = SHELL_SUCCESS;
  while (Name != nullptr) {
    if (ShellLibCheckExecutionBreak()) {
      Result = SHELL_ABORTED;
      break;
    }
    // The call changes Size, so each round has to start again from the buffer's true size.
    UINTN Size = BufferSize;
    EFI_STATUS Status = gRT->GetNextVariableName(&Size, Name, &Guid);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      auto *Larger = static_cast<CHAR16 *>(PoolAllocZero(Size));
      if (Larger == nullptr) {
        Result = SHELL_DEVICE_ERROR;
        break;
      }
      // The name is input as well as output: the firmware continues from the variable it names.
      // The larger buffer must therefore hold the previous name before the call is repeated, or
      // the enumeration would start over.
      StrnCopyS(Larger, Size / sizeof(CHAR16), Name, Size / sizeof(CHAR16) - 1);
      PoolFree(Name);
      Name = Larger;
      BufferSize = Size;
      Status = gRT->GetNextVariableName(&Size, Name, &Guid);
    }
    // This is how the firmware signals that the last variable has been given, so it is not an
    // error.
    if (Status == EFI_NOT_FOUND) {
      break;
    }
    if (EFI_ERROR(Status) || !Names.Add(Name, Guid)) {
      Result = SHELL_DEVICE_ERROR;
      break;
    }
  }
  if (Name == nullptr) {
    Result = SHELL_DEVICE_ERROR;
  }
  ShellFreeIfSet(Name);
  return Result;
}

VOID PrintVariableSfo(CONST CHAR16 *Name, CONST EFI_GUID *Guid, UINT32 Attributes, UINTN Size, CONST CHAR16 *Data) {
  // Sizes in characters, NUL included: the GUID needs 37, the attributes at most 11 ("0x" and 8
  // digits) and a 64-bit size at most 19.
  CHAR16 GuidText[40];
  CHAR16 AttributesText[16];
  CHAR16 SizeText[24];
  UnicodeFormat(GuidText, sizeof(GuidText), u"%g", Guid);
  UnicodeFormat(AttributesText, sizeof(AttributesText), u"0x%x", Attributes);
  UnicodeFormat(SizeText, sizeof(SizeText), u"0x%x", Size);
  ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_VAR_SFO, gDebug1PackageHandle, Name, GuidText, AttributesText, SizeText,
                  Data);
}

EFI_STATUS Display(CONST DMPSTORE_RUN *Run, CONST CHAR16 *Name, CONST EFI_GUID *Guid, UINT32 Attributes,
                   CONST UINT8 *Data, UINTN Size) {
  if (Run->Sfo) {
    // Each byte becomes two hex digits of two bytes each, plus two bytes for the NUL: 3 bytes of
    // data need 14.
    auto *Hex = static_cast<CHAR16 *>(PoolAllocZero(Size * 4 + 2));
    if (Hex == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINTN Index = 0; Index < Size; Index++) {
      // The room given is two digits and a NUL. Each NUL is overwritten by the next byte's digits,
      // and the last one ends the string.
      UnicodeFormat(Hex + 2 * Index, 3 * sizeof(CHAR16), u"%02x", Data[Index]);
    }
    PrintVariableSfo(Name, Guid, Attributes, Size, Hex);
    PoolFree(Hex);
    return EFI_SUCCESS;
  }
  CONST CHAR16 *GuidName = nullptr;
  // Prefers the shell's name for the GUID and falls back to printing the GUID itself when there is
  // none.
  if (EFI_ERROR(gShellProtocolInstance->GetGuidName(Guid, &GuidName)) || GuidName == nullptr) {
    DmpStorePrintHeader(Attributes, Guid, Name, Size);
  } else {
    CHAR16 *Text = DmpStoreAttributeText(Attributes);
    ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_HEADER_NAMED, gDebug1PackageHandle, Text != nullptr ? Text : u"",
                    GuidName, Name, Size);
    ShellFreeIfSet(Text);
  }
  ShellPrintHexDump(2, 0, Size, Data);
  return EFI_SUCCESS;
}

// Builds the whole record in memory, in the layout ReadRecord expects, and writes it with one
// call. The file has no header or record count, so a save is simply these records one after
// another.
EFI_STATUS Save(CONST DMPSTORE_RUN *Run, CONST CHAR16 *Name, CONST EFI_GUID *Guid, UINT32 Attributes, CONST UINT8 *Data,
                UINTN Size) {
  DmpStorePrintHeader(Attributes, Guid, Name, Size);
  const UINT32 NameSize = static_cast<UINT32>(StrSize(Name));
  const UINTN RecordSize = NameSize + Size + kDmpStoreRecordOverhead;
  auto *Record = static_cast<UINT8 *>(PoolAllocZero(RecordSize));
  if (Record == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const UINT32 DataSize = static_cast<UINT32>(Size);
  CopyMem(Record, &NameSize, 4);
  CopyMem(Record + 4, &DataSize, 4);
  CopyMem(Record + 8, Name, NameSize);
  CopyMem(Record + 8 + NameSize, Guid, sizeof(EFI_GUID));
  CopyMem(Record + 24 + NameSize, &Attributes, 4);
  CopyMem(Record + 28 + NameSize, Data, Size);
  UINT32 Crc = 0;
  // Has to come after all other fields are in place. It leaves out the last 4 bytes, which receive
  // the result.
  gBS->CalculateCrc32(Record, RecordSize - 4, &Crc);
  CopyMem(Record + RecordSize - 4, &Crc, 4);
  UINTN Written = RecordSize;
  EFI_STATUS Status = ShellLibWriteFile(Run->File, &Written, Record);
  PoolFree(Record);
  // A write that reports success but stored fewer bytes, as on a full volume, becomes a device
  // error so that the run doesn't end as a success.
  return !EFI_ERROR(Status) && Written != RecordSize ? EFI_DEVICE_ERROR : Status;
}

// Handles one chosen variable; the status of reading it, or of writing its record.
EFI_STATUS HandleVariable(DMPSTORE_RUN *Run, CONST CHAR16 *Name, CONST EFI_GUID *Guid) {
  UINT32 Attributes = 0;  // what a delete passes on when the read failed
  UINTN Size = 0;
  UINT8 *Data = nullptr;
  // The first call offers no room, so EFI_BUFFER_TOO_SMALL is the expected answer and brings the
  // size needed. Any other status leaves Data NULL, and nothing is displayed or saved.
  EFI_STATUS Status =
      gRT->GetVariable(const_cast<CHAR16 *>(Name), const_cast<EFI_GUID *>(Guid), &Attributes, &Size, nullptr);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Data = static_cast<UINT8 *>(PoolAllocZero(Size));
    Status = Data == nullptr
                 ? EFI_OUT_OF_RESOURCES
                 : gRT->GetVariable(const_cast<CHAR16 *>(Name), const_cast<EFI_GUID *>(Guid), &Attributes, &Size, Data);
  }
  const BOOLEAN Read = Data != nullptr && !EFI_ERROR(Status);
  if (Run->Mode == DmpStoreMode::Display && Read) {
    Status = Display(Run, Name, Guid, Attributes, Data, Size);
  } else if (Run->Mode == DmpStoreMode::Delete) {
    // Setting a variable with no data deletes it. This is tried even when the read failed, and its
    // outcome is printed but not returned.
    const EFI_STATUS Deleted =
        gRT->SetVariable(const_cast<CHAR16 *>(Name), const_cast<EFI_GUID *>(Guid), Attributes, 0, nullptr);
    if (!Run->Sfo) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_DELETE_LINE, gDebug1PackageHandle, Guid, Name, Deleted);
    } else if (!EFI_ERROR(Deleted)) {
      CHAR16 GuidText[40];
      UnicodeFormat(GuidText, sizeof(GuidText), u"%g", Guid);
      ShellPrintHiiAt(-1, -1, nullptr, STR_DMPSTORE_VAR_SFO, gDebug1PackageHandle, Name, GuidText, u"", u"", u"");
    }
  } else if (Run->Mode == DmpStoreMode::Save && Read) {
    Status = Save(Run, Name, Guid, Attributes, Data, Size);
  }
  ShellFreeIfSet(Data);
  return Status;
}

// A success keeps the result held so far and a failure replaces it. Over three variables that give
// success, device error, success, the walk ends with SHELL_DEVICE_ERROR. Errors without a case of
// their own, such as running out of memory, become SHELL_NOT_READY.
SHELL_STATUS LevelResult(EFI_STATUS Status, SHELL_STATUS Held) {
  if (!EFI_ERROR(Status)) {
    return Held;
  }
  return Status == EFI_DEVICE_ERROR         ? SHELL_DEVICE_ERROR
         : Status == EFI_SECURITY_VIOLATION ? SHELL_SECURITY_VIOLATION
                                            : SHELL_NOT_READY;
}

}  // namespace

SHELL_STATUS DmpStoreWalkVariables(IN OUT DMPSTORE_RUN *Run) {
  DMPSTORE_NAMES Names;
  SHELL_STATUS Result = CollectNames(Names);
  // Only a break ends the run here. After any other failure the names already collected are still
  // handled, and Result carries the error through later successes.
  if (Result == SHELL_ABORTED) {
    return Result;
  }
  // The index is tested before it is lowered: three names give 2, 1, 0, and an empty list gives no
  // round, without the unsigned index wrapping inside the loop.
  for (UINTN Index = Names.Count; Index-- > 0;) {
    if (ShellLibCheckExecutionBreak()) {
      return SHELL_ABORTED;
    }
    CONST DMPSTORE_NAME *Item = Names.Items[Index];
    if (!DmpStoreChosen(Run, Item->Name, &Item->Guid)) {
      continue;
    }
    // Set before the handling, so a variable that matched but couldn't be read isn't reported as
    // no match.
    Run->Found = TRUE;
    Result = LevelResult(HandleVariable(Run, Item->Name, &Item->Guid), Result);
  }
  return Result;
}
