// Lookups between GUIDs and their names over the registered names and the built-in tables. Names are read
// afresh from the HII database on every lookup; nothing but the package's handle is kept.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/SortLib.h>

#include "GuidNameTable.h"

namespace {

// Searches three spans of rows, the registered ones and the two built-in tables, through one
// shared walk in which the first accepted row wins. A search by GUID puts registered rows first,
// while a search by name and the full listing put them last, so the order built in each function
// decides which duplicate is found. Results point into the tables themselves. Names are pool
// strings fetched from HII, which needs the string package to be in place beforehand.
struct ROW_SPAN {
  const GUID_NAME_ENTRY *Rows;
  UINTN Count;
};

// Built from the globals at each call, so a lookup sees the registry's current array and count.
ROW_SPAN Registered() {
  return {mGuidNameRegistry, mGuidNameRegistryCount};
}
ROW_SPAN Emulator() {
  return {mEmulatorGuidNameTable, kEmulatorGuidCount};
}
ROW_SPAN Protocols() {
  return {mProtocolGuidNameTable, kProtocolGuidCount};
}

// The first row of the spans, in their order, that Matches accepts; NULL when none does.
template <typename Predicate>
const GUID_NAME_ENTRY *FirstRow(const ROW_SPAN (&Spans)[3], Predicate &&Matches) {
  for (const ROW_SPAN &Span : Spans) {
    for (UINTN Index = 0; Index < Span.Count; ++Index) {
      if (Matches(Span.Rows[Index])) {
        return &Span.Rows[Index];
      }
    }
  }
  return nullptr;
}

// The string returned is a pool allocation that the receiver frees.
CHAR16 *RowName(const GUID_NAME_ENTRY &Row, CONST CHAR8 *Language) {
  return HiiLookupString(HandleParsingHiiHandle(), EFI_STRING_ID(Row.StringId), Language);
}

}  // namespace

CONST GUID_NAME_ENTRY *EFIAPI HandleParsingFindGuidEntry(IN CONST EFI_GUID *Guid) {
  ASSERT_NOT_NULL(Guid);
  if (Guid == nullptr) {
    return nullptr;
  }
  // A registered row hides a built-in one with the same GUID, including its dump function.
  const ROW_SPAN Order[] = {Registered(), Emulator(), Protocols()};
  return FirstRow(Order, [&](const GUID_NAME_ENTRY &Row) { return GuidEquals(Row.Guid, Guid); });
}

CHAR16 *EFIAPI HandleParsingGuidName(IN CONST EFI_GUID *Guid, IN CONST CHAR8 *Language OPTIONAL) {
  // The package must be registered before RowName asks for its handle.
  HandleParsingEnsureHii();
  const GUID_NAME_ENTRY *Row = HandleParsingFindGuidEntry(Guid);
  return Row == nullptr ? nullptr : RowName(*Row, Language);
}

EFI_STATUS EFIAPI HandleParsingGuidFromName(IN CONST CHAR16 *Name, IN CONST CHAR8 *Language OPTIONAL,
                                            OUT CONST EFI_GUID **Guid) {
  ASSERT_NOT_NULL(Guid);
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Guid = nullptr;
  if (Name == nullptr) {
    return EFI_NOT_FOUND;
  }
  HandleParsingEnsureHii();
  // Built-in names win here: a registered row with the same name is reached after both tables have
  // failed to match.
  const ROW_SPAN Order[] = {Emulator(), Protocols(), Registered()};
  const GUID_NAME_ENTRY *Row = FirstRow(Order, [&](const GUID_NAME_ENTRY &Row) {
    CHAR16 *RowText = RowName(Row, Language);
    // The comparison is a sort callback, so it takes the addresses of the two string pointers.
    const BOOLEAN Equal = RowText != nullptr && CaseInsensitiveStringCompare(&Name, &RowText) == 0;
    if (RowText != nullptr) {
      PoolFree(RowText);
    }
    return Equal;
  });
  if (Row == nullptr) {
    return EFI_NOT_FOUND;
  }
  *Guid = Row->Guid;
  return EFI_SUCCESS;
}

CHAR16 *EFIAPI HandleParsingDumpProtocol(IN EFI_HANDLE TheHandle, IN CONST EFI_GUID *Guid, IN BOOLEAN Verbose) {
  ASSERT_NOT_NULL(TheHandle);
  ASSERT_NOT_NULL(Guid);
  if (TheHandle == nullptr || Guid == nullptr) {
    return nullptr;
  }
  const GUID_NAME_ENTRY *Row = HandleParsingFindGuidEntry(Guid);
  // A row without a dump function gives NULL, just like an unknown GUID.
  return Row == nullptr || Row->DumpFunction == nullptr ? nullptr : Row->DumpFunction(TheHandle, Verbose);
}

EFI_STATUS EFIAPI HandleParsingListAllGuids(OUT EFI_GUID *Guids OPTIONAL, IN OUT UINTN *Count) {
  if (Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // With two registered names this is 3 + 295 + 2 = 300; a GUID that is both built in and
  // registered counts twice.
  const UINTN Needed = kEmulatorGuidCount + kProtocolGuidCount + mGuidNameRegistryCount;
  // Room is checked before Guids, so a call with NULL and a count of 0 learns the size needed.
  if (*Count < Needed) {
    *Count = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Guids == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Written = 0;
  const ROW_SPAN Order[] = {Emulator(), Protocols(), Registered()};
  for (const ROW_SPAN &Span : Order) {
    for (UINTN Index = 0; Index < Span.Count; ++Index) {
      GuidCopy(&Guids[Written++], Span.Rows[Index].Guid);
    }
  }
  // The caller learns how many entries are meaningful, whatever room it offered.
  *Count = Written;
  return EFI_SUCCESS;
}
