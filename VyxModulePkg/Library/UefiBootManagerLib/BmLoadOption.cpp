// Load-option records and the variables that hold them: names, strict parsing of what was stored (by us,
// by the Shell's bcfg or by an operating system), writing, numbering, adding and removing.
#include <Library/UefiBootManagerLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/VariableLock.h>
#include <Uefi/UefiLoadOption.h>

#include "BmLoadOptionNames.h"

namespace {

// Converts load options between pool-backed records and global variables, and keeps the order
// variables in step with them. Reading goes from a variable's name to type and number, then from
// its bytes through bounds checks to a record with its own copies. Writing packs the same layout
// back: attributes, path length, description, path, optional data. Adding picks a free number,
// writes the order and then the option; removing edits the order and then deletes the option. The
// name tables are indexed by option type, so their entries must follow the enumeration's order.
constexpr const CHAR16 *TypeNames[LoadOptionTypeMax] = {u"Driver", u"SysPrep", u"Boot", u"PlatformRecovery"};
// PlatformRecovery options have no order variable, so code using this table must exclude that type
// or test for null.
constexpr const CHAR16 *OrderNames[LoadOptionTypeMax] = {u"DriverOrder", u"SysPrepOrder", u"BootOrder", nullptr};
constexpr UINTN HeaderSize = sizeof(EFI_LOAD_OPTION_HEADER);
constexpr UINTN NoNumber = LOAD_OPTION_NUMBER_UNASSIGNED;

// Lowercase digits are refused: "Boot001A" names an option, "Boot001a" does not.
bool IsUpperHexDigit(CHAR16 Character) {
  return (Character >= u'0' && Character <= u'9') || (Character >= u'A' && Character <= u'F');
}

// The number of UINT16 entries of an order variable; an odd last byte is not an entry.
UINTN OrderCount(UINTN OrderSize) {
  return OrderSize / sizeof(UINT16);
}

// A null Order is fine as long as Count is 0, which is what a missing order variable gives.
bool OrderHolds(const UINT16 *Order, UINTN Count, UINTN Number) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Order[Index] == Number) {
      return true;
    }
  }
  return false;
}

bool VariableExists(const CHAR16 *Name) {
  UINTN Size = 0;
  // With a size of zero, an existing variable answers EFI_BUFFER_TOO_SMALL, so existence is
  // learned without reading any data.
  return gRT->GetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, nullptr, &Size, nullptr) ==
         EFI_BUFFER_TOO_SMALL;
}

// TRUE when the variable holds Option, whatever number it has.
bool HoldsOption(const CHAR16 *Name, const LOAD_OPTION_RECORD *Option) {
  LOAD_OPTION_RECORD Stored;
  // A variable that cannot be read or parsed counts as not holding the option, so
  // LowestFreeOptionNumberFor will not reuse its number.
  if (Option == nullptr || EFI_ERROR(ReadLoadOptionVariable(Name, &gEfiGlobalVariableGuid, &Stored))) {
    return false;
  }
  // The comparison leaves out the option number, so the same option stored under another number
  // still matches.
  const bool Same = IndexOfLoadOption(Option, &Stored, 1) == 0;
  ReleaseLoadOption(&Stored);
  return Same;
}

// A Count of 0 gives SetVariable a size of zero, which deletes the order variable.
EFI_STATUS WriteOrder(const CHAR16 *Name, const UINT16 *Order, UINTN Count) {
  return gRT->SetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, LoadOptionVariableAttributes,
                          Count * sizeof(UINT16), const_cast<UINT16 *>(Order));
}

// The bytes of a description up to and including its NUL, or 0 when it has none inside Size bytes.
UINTN DescriptionSize(const UINT8 *Description, UINTN Size) {
  // Steps by whole characters. "Hi" is 48 00 69 00 00 00: the NUL is found at offset 4 and the
  // result is 6. An empty description gives 2, so 0 is free to mean failure.
  for (UINTN Offset = 0; Offset + sizeof(CHAR16) <= Size; Offset += sizeof(CHAR16)) {
    if (UnalignedRead16(Description + Offset) == 0) {
      return Offset + sizeof(CHAR16);
    }
  }
  return 0;
}

// The size of the first device path of a list, or 0 when its nodes do not end inside the list.
UINTN FirstPathSize(const UINT8 *List, UINTN ListLength) {
  for (UINTN Offset = 0; Offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= ListLength;) {
    const UINTN Length = UnalignedRead16(List + Offset + 2);
    // A length under 4 could stall the walk, and one beyond the rest of the list would leave it.
    // Offset never exceeds ListLength, so the subtraction cannot wrap.
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Length > ListLength - Offset) {
      return 0;
    }
    Offset += Length;
    if (List[Offset - Length] == END_DEVICE_PATH_TYPE && List[Offset - Length + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      // A 12-byte node followed by a 4-byte end node gives 16. An end node of any other length is
      // malformed. End-of-instance nodes do not stop the walk, so a multi-instance path is
      // measured whole.
      return Length == sizeof(EFI_DEVICE_PATH_PROTOCOL) ? Offset : 0;
    }
  }
  return 0;
}

}  // namespace

// Type is not range-checked here; callers must pass a value below LoadOptionTypeMax.
const CHAR16 *LoadOptionTypeName(LOAD_OPTION_TYPE Type) {
  return TypeNames[Type];
}
// Has the same precondition on Type, and returns null for PlatformRecovery.
const CHAR16 *LoadOptionOrderName(LOAD_OPTION_TYPE Type) {
  return OrderNames[Type];
}

LoadOptionName::LoadOptionName(LOAD_OPTION_TYPE Type, UINTN Number) {
  // Joins the type name and four zero-padded hexadecimal digits: Boot with number 18 becomes
  // "Boot0012". ParseLoadOptionName is the inverse.
  UnicodeFormat(Text, sizeof(Text), u"%s%04x", TypeNames[Type], Number);
}

BOOLEAN EFIAPI ParseLoadOptionName(IN CONST CHAR16 *VariableName, OUT LOAD_OPTION_TYPE *OptionType OPTIONAL,
                                   OUT UINT16 *OptionNumber OPTIONAL) {
  constexpr UINTN Digits = 4;
  // The scan is bounded by the name buffer's capacity, so a string without a terminator is not
  // followed further.
  const UINTN Length = StrnLenS(VariableName, sizeof(LoadOptionName::Text) / sizeof(CHAR16));
  if (Length <= Digits) {
    return FALSE;
  }
  for (UINT32 Type = 0; Type < LoadOptionTypeMax; ++Type) {
    const UINTN NameLength = StrLen(TypeNames[Type]);
    // The total length must match exactly, so a name such as "BootOrder" or "Boot00012" does not
    // pass for a boot option.
    if (Length != NameLength + Digits || StrnCompare(VariableName, TypeNames[Type], NameLength) != 0) {
      continue;
    }
    UINT16 Number = 0;
    for (UINTN Index = NameLength; Index < Length; ++Index) {
      if (!IsUpperHexDigit(VariableName[Index])) {
        return FALSE;
      }
      // For "Boot001A" the value goes 0, 0, 1 and then 1 * 16 + 10 = 26. Four digits always fit in
      // 16 bits.
      Number = UINT16(Number * 16 + HexDigitValue(VariableName[Index]));
    }
    if (OptionType != nullptr) {
      *OptionType = LOAD_OPTION_TYPE(Type);
    }
    if (OptionNumber != nullptr) {
      *OptionNumber = Number;
    }
    return TRUE;
  }
  return FALSE;
}

// Deep-copies everything, so the arguments may be freed afterwards. Earlier contents of Option are
// overwritten without being freed; a record in use must be released first.
EFI_STATUS EFIAPI FillLoadOptionRecord(OUT LOAD_OPTION_RECORD *Option, IN UINTN OptionNumber,
                                       IN LOAD_OPTION_TYPE OptionType, IN UINT32 Attributes,
                                       IN CONST CHAR16 *Description, IN CONST EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                       IN CONST UINT8 *OptionalData OPTIONAL, IN UINT32 OptionalDataSize) {
  // Optional data and its size must be given together or both left out.
  if (Option == nullptr || Description == nullptr || FilePath == nullptr ||
      (OptionalData == nullptr) != (OptionalDataSize == 0) || OptionType >= LoadOptionTypeMax) {
    return EFI_INVALID_PARAMETER;
  }
  // Zeroing before the first allocation lets the failure path below call ReleaseLoadOption, which
  // skips pointers that are still null.
  ZeroMem(Option, sizeof(*Option));
  Option->OptionNumber = OptionNumber;
  Option->OptionType = OptionType;
  Option->Attributes = Attributes;
  Option->Description = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Description), Description));
  Option->FilePath = DuplicateDevicePath(FilePath);
  if (OptionalData != nullptr) {
    Option->OptionalData = static_cast<UINT8 *>(PoolAllocCopy(OptionalDataSize, OptionalData));
    Option->OptionalDataSize = OptionalDataSize;
  }
  if (Option->Description == nullptr || Option->FilePath == nullptr ||
      (OptionalData != nullptr && Option->OptionalData == nullptr)) {
    ReleaseLoadOption(Option);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ParseLoadOptionContents(IN CONST UINT8 *Data, IN UINTN DataSize, IN UINT16 OptionNumber,
                                          IN LOAD_OPTION_TYPE OptionType, OUT LOAD_OPTION_RECORD *Option) {
  if (Data == nullptr || DataSize <= HeaderSize) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT32 Attributes = UnalignedRead32(Data);
  const UINTN ListLength = UnalignedRead16(Data + sizeof(UINT32));
  const UINTN DescSize = DescriptionSize(Data + HeaderSize, DataSize - HeaderSize);
  // DescSize cannot exceed the bytes behind the header, so the subtraction does not wrap. With 60
  // bytes there, a 20-byte description and a 30-byte list, 40 >= 30 passes and 10 bytes remain as
  // optional data.
  if (DescSize == 0 || ListLength == 0 || DataSize - HeaderSize - DescSize < ListLength) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *List = Data + HeaderSize + DescSize;
  // The list may hold more than one path. Just the first goes into the record, while optional data
  // is located by the full ListLength, past any further paths.
  const UINTN PathSize = FirstPathSize(List, ListLength);
  if (PathSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The variable's bytes need not be aligned for the record's text and path: both are copied first.
  auto *Description = static_cast<CHAR16 *>(PoolAllocCopy(DescSize, Data + HeaderSize));
  auto *Path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocCopy(PathSize, List));
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Description != nullptr && Path != nullptr) {
    const UINTN OptionalSize = DataSize - HeaderSize - DescSize - ListLength;
    // The record stores this size in 32 bits, so a larger value is refused rather than cut. With
    // no optional data, null and 0 are passed together, as FillLoadOptionRecord demands.
    Status = OptionalSize > 0xFFFFFFFF
                 ? EFI_INVALID_PARAMETER
                 : FillLoadOptionRecord(Option, OptionNumber, OptionType, Attributes, Description, Path,
                                        OptionalSize != 0 ? List + ListLength : nullptr, UINT32(OptionalSize));
  }
  if (Description != nullptr) {
    PoolFree(Description);
  }
  if (Path != nullptr) {
    PoolFree(Path);
  }
  return Status;
}

EFI_STATUS EFIAPI ReadLoadOptionVariable(IN CONST CHAR16 *VariableName, IN CONST EFI_GUID *VendorGuid,
                                         OUT LOAD_OPTION_RECORD *Option) {
  LOAD_OPTION_TYPE Type = LoadOptionTypeBoot;
  UINT16 Number = 0;
  if (!ParseLoadOptionName(VariableName, &Type, &Number)) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *Data = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = ReadVariableToPool(VariableName, VendorGuid, &Data, &Size);
  if (EFI_ERROR(Status) || Data == nullptr) {
    // A pool shortage is kept apart from other read failures because ReadAllLoadOptions removes an
    // option on any other error.
    return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_NOT_FOUND;
  }
  Status = ParseLoadOptionContents(static_cast<UINT8 *>(Data), Size, Number, Type, Option);
  PoolFree(Data);
  if (!EFI_ERROR(Status)) {
    // Set after parsing, because FillLoadOptionRecord zeroes the whole record.
    Option->VendorGuid = *VendorGuid;
  }
  return Status;
}

// Writes the option's variable without touching the order variable; AppendLoadOption does both.
EFI_STATUS EFIAPI WriteLoadOptionVariable(IN CONST LOAD_OPTION_RECORD *Option) {
  if (Option->OptionNumber == NoNumber || Option->FilePath == nullptr || Option->OptionType >= LoadOptionTypeMax) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR16 *Description = Option->Description != nullptr ? Option->Description : u"";
  const UINTN DescSize = StrSize(Description);
  const UINTN PathSize = GetDevicePathSize(Option->FilePath);
  // The stored format has a 16-bit field for the path length, so a longer path cannot be
  // represented.
  if (PathSize == 0 || PathSize > 0xFFFF) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Size = HeaderSize + DescSize + PathSize + Option->OptionalDataSize;
  auto *Data = static_cast<UINT8 *>(PoolAlloc(Size));
  if (Data == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // These offsets mirror ParseLoadOptionContents. The path follows a description of arbitrary
  // length and may be unaligned, which the byte copies below allow for.
  UnalignedWrite32(Data, Option->Attributes);
  UnalignedWrite16(Data + sizeof(UINT32), UINT16(PathSize));
  CopyMem(Data + HeaderSize, Description, DescSize);
  CopyMem(Data + HeaderSize + DescSize, Option->FilePath, PathSize);
  if (Option->OptionalDataSize != 0) {
    CopyMem(Data + HeaderSize + DescSize + PathSize, Option->OptionalData, Option->OptionalDataSize);
  }
  const auto Type = LOAD_OPTION_TYPE(Option->OptionType);
  LoadOptionName Name(Type, Option->OptionNumber);
  UINT32 Attributes = LoadOptionVariableAttributes;
  if (Type == LoadOptionTypePlatformRecovery) {
    VARIABLE_LOCK_PROTOCOL *Lock = nullptr;
    EFI_STATUS Status = gBS->LocateProtocol(&gVariableLockProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Lock));
    ASSERT_EFI_ERROR(Status);
    if (!EFI_ERROR(Status)) {
      Status = Lock->LockVariable(Lock, Name.Text, &gEfiGlobalVariableGuid);
      ASSERT_EFI_ERROR(Status);
    }
    // Without the non-volatile attribute, a recovery option lasts until the next reset.
    Attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  }
  const EFI_STATUS Status = gRT->SetVariable(Name.Text, &gEfiGlobalVariableGuid, Attributes, Size, Data);
  PoolFree(Data);
  return Status;
}

EFI_STATUS EFIAPI LowestFreeOptionNumber(IN LOAD_OPTION_TYPE OptionType, OUT UINT16 *FreeOptionNumber) {
  return LowestFreeOptionNumberFor(OptionType, nullptr, FreeOptionNumber);
}

// Reusable may be null. When given, a number whose variable already holds an equal option can be
// returned, so placing the same option again need not use up a new number.
EFI_STATUS LowestFreeOptionNumberFor(LOAD_OPTION_TYPE OptionType, const LOAD_OPTION_RECORD *Reusable,
                                     UINT16 *FreeOptionNumber) {
  // The remaining type has no order name to read.
  ASSERT(OptionType == LoadOptionTypeDriver || OptionType == LoadOptionTypeSysPrep || OptionType == LoadOptionTypeBoot);
  UINT16 *Order = nullptr;
  UINTN OrderSize = 0;
  ReadGlobalVariableToPool(OrderNames[OptionType], reinterpret_cast<VOID **>(&Order), &OrderSize);
  ASSERT_TEXT((Order != nullptr && OrderSize != 0) || (Order == nullptr && OrderSize == 0),
              "(OptionOrder != ((void *) 0) && OptionOrderSize != 0) || (OptionOrder == ((void *) 0) && "
              "OptionOrderSize == 0)");
  UINT16 *BootNext = nullptr;
  UINTN BootNextSize = 0;
  // BootNext may name an option that is absent from BootOrder, and its number must not be handed
  // to a different option.
  if (OptionType == LoadOptionTypeBoot) {
    ReadGlobalVariableToPool(u"BootNext", reinterpret_cast<VOID **>(&BootNext), &BootNextSize);
  }
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  for (UINTN Number = 0; Number < NoNumber; ++Number) {
    // With an order of 0 and 1, BootNext 2 and an unrelated Boot0003 outside the order, the answer
    // is 4. The size test guards the read of BootNext, which may be absent or malformed.
    if (OrderHolds(Order, OrderCount(OrderSize), Number) || (BootNextSize == sizeof(UINT16) && *BootNext == Number)) {
      continue;
    }
    // An option an operating system left outside the order is not overwritten, but an earlier copy of the
    // option being placed may be.
    LoadOptionName Name(OptionType, Number);
    if (VariableExists(Name.Text) && !HoldsOption(Name.Text, Reusable)) {
      continue;
    }
    *FreeOptionNumber = UINT16(Number);
    Status = EFI_SUCCESS;
    break;
  }
  if (Order != nullptr) {
    PoolFree(Order);
  }
  if (BootNext != nullptr) {
    PoolFree(BootNext);
  }
  return Status;
}

// An unassigned number is chosen here and stored back into Option. The new entry goes at the end
// of the order.
EFI_STATUS EFIAPI AppendLoadOption(IN OUT LOAD_OPTION_RECORD *Option) {
  // Types are numbered in name-table order, so this admits Driver, SysPrep and Boot, the ones with
  // an order variable.
  if (Option == nullptr || Option->OptionType > LoadOptionTypeBoot) {
    return EFI_INVALID_PARAMETER;
  }
  const auto Type = LOAD_OPTION_TYPE(Option->OptionType);
  if (Option->OptionNumber == NoNumber) {
    UINT16 Number = 0;
    const EFI_STATUS Status = LowestFreeOptionNumber(Type, &Number);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Option->OptionNumber = Number;
  }
  // Order entries are 16 bits wide, and a larger number would be cut by the conversion further
  // down.
  if (Option->OptionNumber > 0xFFFF) {
    return EFI_INVALID_PARAMETER;
  }
  UINT16 *Order = nullptr;
  UINTN OrderSize = 0;
  ReadGlobalVariableToPool(OrderNames[Type], reinterpret_cast<VOID **>(&Order), &OrderSize);
  const UINTN Count = OrderCount(OrderSize);
  // A match implies that Order is not null, so it can be freed without a test. The stored option
  // is left unchanged.
  if (OrderHolds(Order, Count, Option->OptionNumber)) {
    PoolFree(Order);
    return EFI_ALREADY_STARTED;
  }
  auto *NewOrder = static_cast<UINT16 *>(PoolAlloc((Count + 1) * sizeof(UINT16)));
  if (NewOrder == nullptr) {
    if (Order != nullptr) {
      PoolFree(Order);
    }
    return EFI_OUT_OF_RESOURCES;
  }
  if (Count != 0) {
    CopyMem(NewOrder, Order, Count * sizeof(UINT16));
  }
  NewOrder[Count] = UINT16(Option->OptionNumber);
  EFI_STATUS Status = WriteOrder(OrderNames[Type], NewOrder, Count + 1);
  if (!EFI_ERROR(Status)) {
    Status = WriteLoadOptionVariable(Option);
    if (EFI_ERROR(Status)) {
      // The order already names the new option, so a failed write is undone by taking the number
      // out again. The caller still receives the write's error.
      RemoveLoadOption(Option->OptionNumber, Type);
    }
  }
  PoolFree(NewOrder);
  if (Order != nullptr) {
    PoolFree(Order);
  }
  return Status;
}

// The returned status is that of deleting the option's variable; the result of rewriting the order
// is not reported.
EFI_STATUS EFIAPI RemoveLoadOption(IN UINTN OptionNumber, IN LOAD_OPTION_TYPE OptionType) {
  if (OptionType >= LoadOptionTypeMax || OptionNumber > 0xFFFF) {
    return EFI_INVALID_PARAMETER;
  }
  if (OptionType != LoadOptionTypePlatformRecovery) {
    UINT16 *Order = nullptr;
    UINTN OrderSize = 0;
    ReadGlobalVariableToPool(OrderNames[OptionType], reinterpret_cast<VOID **>(&Order), &OrderSize);
    const UINTN Count = OrderCount(OrderSize);
    for (UINTN Index = 0; Index < Count; ++Index) {
      if (Order[Index] == OptionNumber) {
        // Closes the gap by moving the later entries down: removing 2 from {1, 2, 3} moves one
        // entry and writes {1, 3}. The search stops at the first match.
        CopyMem(&Order[Index], &Order[Index + 1], (Count - Index - 1) * sizeof(UINT16));
        WriteOrder(OrderNames[OptionType], Order, Count - 1);
        break;
      }
    }
    if (Order != nullptr) {
      PoolFree(Order);
    }
  }
  LoadOptionName Name(OptionType, OptionNumber);
  // A size of zero makes SetVariable delete the variable.
  return gRT->SetVariable(Name.Text, &gEfiGlobalVariableGuid, 0, 0, nullptr);
}

// Returns records in the order variable's sequence, to be freed with ReleaseLoadOptionArray.
// Reading also tidies up: entries whose option is missing or damaged are removed from the stored
// variables.
LOAD_OPTION_RECORD *EFIAPI ReadAllLoadOptions(IN LOAD_OPTION_TYPE OptionType, OUT UINTN *OptionCount) {
  *OptionCount = 0;
  if (OptionType >= LoadOptionTypeMax || OrderNames[OptionType] == nullptr) {
    return nullptr;
  }
  UINT16 *Order = nullptr;
  UINTN OrderSize = 0;
  ReadGlobalVariableToPool(OrderNames[OptionType], reinterpret_cast<VOID **>(&Order), &OrderSize);
  if (Order == nullptr) {
    return nullptr;
  }
  const UINTN Count = OrderCount(OrderSize);
  // At least one record is allocated, so an order without entries still returns an array with
  // count 0, distinct from the null of a missing order.
  auto *Options =
      static_cast<LOAD_OPTION_RECORD *>(PoolAllocZero((Count != 0 ? Count : 1) * sizeof(LOAD_OPTION_RECORD)));
  if (Options == nullptr) {
    PoolFree(Order);
    return nullptr;
  }
  UINTN Read = 0;
  for (UINTN Index = 0; Index < Count; ++Index) {
    LoadOptionName Name(OptionType, Order[Index]);
    // Read advances on success alone, so the next good option fills the slot of a dropped one and
    // the results stay contiguous.
    const EFI_STATUS Status = ReadLoadOptionVariable(Name.Text, &gEfiGlobalVariableGuid, &Options[Read]);
    if (!EFI_ERROR(Status)) {
      ASSERT(Options[Read].OptionNumber == Order[Index]);
      ++Read;
    } else if (Status != EFI_OUT_OF_RESOURCES) {
      // A shortage of pool says nothing about the option, so only a missing or damaged one is dropped.
      DEBUG_MSG(DebugLevelInfo, "[Bds] %s doesn't exist - Update ****Order variable to remove the reference!!\n",
                Name.Text);
      // This rewrites the stored order, but the loop walks its own copy, so the remaining indexes
      // stay valid.
      RemoveLoadOption(Order[Index], OptionType);
    }
  }
  PoolFree(Order);
  *OptionCount = Read;
  return Options;
}

LOAD_OPTION_RECORD *EFIAPI ReadAllBootOptions(OUT UINTN *BootOptionCount) {
  return ReadAllLoadOptions(LoadOptionTypeBoot, BootOptionCount);
}

// Equality covers type, attributes, description, path and optional data; option number and vendor
// GUID are ignored. Returns the first match, or -1, also for an empty array.
INTN EFIAPI IndexOfLoadOption(IN CONST LOAD_OPTION_RECORD *Key, IN CONST LOAD_OPTION_RECORD *Array, IN UINTN Count) {
  const UINTN KeyPathSize = GetDevicePathSize(Key->FilePath);
  for (UINTN Index = 0; Index < Count; ++Index) {
    const LOAD_OPTION_RECORD &Other = Array[Index];
    // Paths of different sizes differ: comparing over the key's size alone would read past the shorter one.
    if (Other.OptionType == Key->OptionType && Other.Attributes == Key->Attributes &&
        StrCompare(Other.Description, Key->Description) == 0 && GetDevicePathSize(Other.FilePath) == KeyPathSize &&
        CompareMem(Other.FilePath, Key->FilePath, KeyPathSize) == 0 &&
        Other.OptionalDataSize == Key->OptionalDataSize &&
        CompareMem(Other.OptionalData, Key->OptionalData, Key->OptionalDataSize) == 0) {
      return INTN(Index);
    }
  }
  return -1;
}

// Frees what the record points to, not the record itself, which may be a local variable or an
// array element.
EFI_STATUS EFIAPI ReleaseLoadOption(IN OUT LOAD_OPTION_RECORD *Option) {
  if (Option == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (Option->Description != nullptr) {
    PoolFree(Option->Description);
  }
  if (Option->FilePath != nullptr) {
    PoolFree(Option->FilePath);
  }
  if (Option->OptionalData != nullptr) {
    PoolFree(Option->OptionalData);
  }
  // Clearing the pointers makes a second release of the same record harmless.
  Option->Description = nullptr;
  Option->FilePath = nullptr;
  Option->OptionalData = nullptr;
  Option->OptionalDataSize = 0;
  return EFI_SUCCESS;
}

// Option must be the start of a pool allocation, as ReadAllLoadOptions returns it. With a count of
// 0 the array itself is still freed.
EFI_STATUS EFIAPI ReleaseLoadOptionArray(IN LOAD_OPTION_RECORD *Option, IN UINTN OptionCount) {
  if (Option == nullptr) {
    return EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < OptionCount; ++Index) {
    ReleaseLoadOption(&Option[Index]);
  }
  PoolFree(Option);
  return EFI_SUCCESS;
}
