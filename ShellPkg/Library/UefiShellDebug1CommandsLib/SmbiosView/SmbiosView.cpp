// smbiosview: options, the two tables in turn, the statistics list and the structures by type or handle.
#include <Guid/SmBios.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/ShellCommandLib.h>

#include "LibSmbiosView.h"
#include "SmbiosView.h"

namespace {

// The flags pick one route through the run: -s prints the statistics list, -t filters structures
// by type, -h starts at one handle, and -a raises the display level to SHOW_ALL. Run accepts at
// most one of them, then passes each table it finds through ShowTable. The null name ends the
// list.
constexpr SHELL_FLAG_ITEM kFlags[] = {{u"-t", ShellFlagValue},
                                      {u"-h", ShellFlagValue},
                                      {u"-s", ShellFlagPlain},
                                      {u"-a", ShellFlagPlain},
                                      {nullptr, ShellFlagPlain}};
constexpr CONST CHAR16 *kCommand = u"smbiosview";
// Marks a query without a type filter, so ShowStructures takes a structure of whatever type.
constexpr UINT8 kAnyType = 0xFE;
constexpr CONST CHAR16 *kLongSeparator = u"\n============================================================\n";
constexpr CONST CHAR16 *kSeparator = u"\n=========================================================\n";

using GET_STRUCTURE = UINT16 (*)(UINT16 *Handle, CONST UINT8 **Structure, UINT16 *Length);

// RandomView is TRUE when no handle was given. Handle is then the table's first one and the walk
// goes on from there; otherwise only that single handle is fetched.
struct QUERY {
  UINT8 Type;
  UINT16 Handle;
  BOOLEAN RandomView;
};

// One table as this run shows it.
struct TABLE_RUN {
  SMBIOS_TABLE_VIEW Table;
  UINTN StructureCount;
  GET_STRUCTURE Get;
  SMBIOS_STATISTICS_ENTRY *Stats;
  UINT8 Major;
  UINT8 Minor;
  BOOLEAN Version3;
};

// The names are indexed by the SHOW_ values, so their order must follow those constants up to
// SHOW_ALL.
CONST CHAR16 *ShowTypeName(UINT8 Type) {
  constexpr CONST CHAR16 *kNames[] = {u"SHOW_NONE", u"SHOW_OUTLINE", u"SHOW_NORMAL", u"SHOW_DETAIL", u"SHOW_ALL"};
  return Type <= SHOW_ALL ? kNames[Type] : u"Undefined type";
}

// The handle sits two bytes into the structure header, after type and length, and may be
// unaligned. 0xFFFF means no first structure, which makes the loops that start from it do nothing.
UINT16 FirstHandle(CONST SMBIOS_TABLE_VIEW &Table) {
  return SmbiosStructureSize(Table, Table.Start) != 0 ? UnalignedRead16(Table.Start + 2) : 0xFFFF;
}

// Statistics of the table, in table order; NULL without memory.
SMBIOS_STATISTICS_ENTRY *BuildStatistics(CONST TABLE_RUN &Run) {
  // The extra zeroed entry keeps the list terminated by Index 0 even when every structure is
  // filled in, and keeps the request above zero bytes for an empty table.
  auto *Stats =
      static_cast<SMBIOS_STATISTICS_ENTRY *>(PoolAllocZero((Run.StructureCount + 1) * sizeof(SMBIOS_STATISTICS_ENTRY)));
  if (Stats == nullptr) {
    return nullptr;
  }
  UINT16 Handle = FirstHandle(Run.Table);
  UINT16 Offset = 0;
  // Get receives the wanted handle and replaces it with the one to fetch next, so the loop ends at
  // 0xFFFF, at the count or at the first failure. Entries filled before a failure stay valid.
  for (UINTN Index = 0; Index < Run.StructureCount && Handle != 0xFFFF; ++Index) {
    CONST UINT8 *Structure = nullptr;
    UINT16 Length = 0;
    if (Run.Get(&Handle, &Structure, &Length) != 0) {
      break;
    }
    // Index counts from 1 because 0 marks an unused entry. Offset is the sum of the earlier
    // lengths: after structures of 0x1A and 0x52 bytes, the third starts at 0x6C.
    Stats[Index] = {UINT16(Index + 1), Structure[0], UnalignedRead16(Structure + 2), Offset, Length};
    Offset = UINT16(Offset + Length);
  }
  return Stats;
}

VOID PrintEntryPoint(CONST TABLE_RUN &Run, UINT8 Option) {
  if (Run.Version3) {
    SmbiosPrintEntryPoint3(mSmbiosEntryPoint3, Option);
  } else {
    SmbiosPrintEntryPoint2(mSmbiosEntryPoint2, Option);
  }
}

// Prints the entry point in detail whatever the current display level is, then the entries up to
// the first unused one.
SHELL_STATUS ShowStatistics(CONST TABLE_RUN &Run) {
  ShellPrintAt(-1, -1, kLongSeparator);
  PrintEntryPoint(Run, SHOW_DETAIL);
  ShellPrintAt(-1, -1, u"============================================================\n");
  if (Run.Stats == nullptr) {
    ShellPrintAt(-1, -1, u"SmbiosView: Cannot access statistics table\r\n");
    return SHELL_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < Run.StructureCount && Run.Stats[Index].Index != 0; ++Index) {
    const SMBIOS_STATISTICS_ENTRY &Entry = Run.Stats[Index];
    ShellPrintAt(-1, -1, u"Index=%04d   ", UINT32(Entry.Index));
    ShellPrintAt(-1, -1, u"Type=%03d   ", UINT32(Entry.Type));
    ShellPrintAt(-1, -1, u"Handle=0x%04x   ", UINT32(Entry.Handle));
    ShellPrintAt(-1, -1, u"Offset=0x%04x   ", UINT32(Entry.Offset));
    ShellPrintAt(-1, -1, u"Length=0x%04x", UINT32(Entry.Length));
    ShellPrintAt(-1, -1, u"\n");
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ShowStructures(CONST TABLE_RUN &Run, CONST QUERY &Query) {
  PrintEntryPoint(Run, mSmbiosShowType);
  // Set from this table before any structure is interpreted, since the 2.x and 3.x tables can
  // carry different versions.
  mSmbiosVersionMajor = Run.Major;
  mSmbiosVersionMinor = Run.Minor;
  ShellPrintAt(-1, -1, u"=========================================================\n");
  ShellPrintAt(-1, -1, u"Query Structure, conditions are:\r\n");
  if (Query.Type == kAnyType) {
    ShellPrintAt(-1, -1, u"QueryType   = Random \r\n");
  } else {
    ShellPrintAt(-1, -1, u"QueryType   = %d\r\n", UINT32(Query.Type));
  }
  if (Query.RandomView) {
    ShellPrintAt(-1, -1, u"QueryHandle = Random\r\n");
  } else {
    ShellPrintAt(-1, -1, u"QueryHandle = 0x%x\r\n", UINT32(Query.Handle));
  }
  ShellPrintAt(-1, -1, u"ShowType    = %s\n\n", ShowTypeName(mSmbiosShowType));
  UINT16 Handle = Query.Handle;
  for (UINTN Index = 0; Index < Run.StructureCount && Handle != 0xFFFF; ++Index) {
    CONST UINT8 *Structure = nullptr;
    UINT16 Length = 0;
    if (Run.Get(&Handle, &Structure, &Length) != 0) {
      break;
    }
    if (Query.Type == kAnyType || Query.Type == Structure[0]) {
      ShellPrintAt(-1, -1, kSeparator);
      ShellPrintAt(-1, -1, u"Type=%d, Handle=0x%x\r\nDump Structure as:\r\n", UINT32(Structure[0]),
                   UINT32(UnalignedRead16(Structure + 2)));
      // This Index is the position in the walk and counts from 0, so the table's first structure
      // is 0 here but 0001 in the statistics list.
      ShellPrintAt(-1, -1, u"Index=%d,Length=0x%x,", UINT32(Index), UINT32(Length));
      ShellPrintAt(-1, -1, u"Addr=0x%p\r\n", Structure);
      ShellPrintHexDump(0, 0, Length, Structure);
      // SHOW_NONE drops only the interpretation; the hex dump above is printed at every level.
      if (mSmbiosShowType != SHOW_NONE) {
        SmbiosShowStructure(Structure, mSmbiosShowType);
        ShellPrintAt(-1, -1, u"\n");
      }
    }
    // Get has already moved Handle on, so a query for one handle must stop here or it would run
    // through the structures that follow.
    if (!Query.RandomView) {
      break;
    }
    if (ShellLibCheckExecutionBreak()) {
      return SHELL_NOT_FOUND;  // as the command has always answered a break here
    }
  }
  ShellPrintAt(-1, -1, kSeparator);
  return SHELL_SUCCESS;
}

SHELL_STATUS ShowTable(TABLE_RUN &Run, SHELL_ARG_PACKAGE *Package, UINT8 QueryType) {
  // Must precede the walks below, and replaces the maximum-size view that Measure3 leaves behind
  // for a 3.x table.
  mSmbiosCurrentTable = Run.Table;
  Run.Stats = BuildStatistics(Run);
  if (Run.Stats == nullptr) {
    ShellPrintAt(-1, -1, u"SmbiosView: Out of memory\r\n");
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (ShellArgsHasFlag(Package, u"-s")) {
    Status = ShowStatistics(Run);
  } else {
    CONST CHAR16 *HandleText = ShellArgsGetValue(Package, u"-h");
    const QUERY Query = {QueryType,
                         HandleText != nullptr ? UINT16(ShellTextToUintn(HandleText)) : FirstHandle(Run.Table),
                         HandleText == nullptr};
    Status = ShowStructures(Run, Query);
  }
  // Both routes come through here, including a user break in ShowStructures, so the list is freed
  // once whatever the status.
  PoolFree(Run.Stats);
  Run.Stats = nullptr;
  return Status;
}

// The 3.x table's size and count from a walk to its end structure, bounded by its maximum size; FALSE when
// the walk finds no end inside it.
BOOLEAN Measure3(CONST SMBIOS_TABLE_3_0_ENTRY_POINT *EntryPoint) {
  const SMBIOS_TABLE_VIEW Whole = {reinterpret_cast<CONST UINT8 *>(UINTN(EntryPoint->TableAddress)),
                                   EntryPoint->TableMaximumSize};
  mSmbiosCurrentTable = Whole;
  UINTN Size = 0;
  UINTN Count = 0;
  for (CONST UINT8 *Structure = Whole.Start; Structure != nullptr;) {
    const UINTN Length = SmbiosStructureSize(Whole, Structure);
    if (Length == 0) {
      return FALSE;
    }
    Size += Length;
    ++Count;
    if (Structure[0] == SMBIOS_TYPE_END_OF_TABLE) {
      mSmbiosTableSize3 = Size;
      mSmbiosStructCount3 = Count;
      return TRUE;
    }
    // The loop relies on this call to move Structure to the next structure, or to null, which ends
    // the walk with FALSE.
    SmbiosGetString(&Structure, 0xFFFF);
  }
  return FALSE;
}

SHELL_STATUS Damaged() {
  ShellPrintAt(-1, -1, u"SmbiosView: SMBIOS table damaged\r\n");
  return SHELL_NOT_FOUND;
}

SHELL_STATUS Run(SHELL_ARG_PACKAGE *Package) {
  if (ShellArgsCountPositional(Package) > 1) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gDebug1PackageHandle, kCommand);
    return SHELL_INVALID_PARAMETER;
  }
  constexpr CONST CHAR16 *kValued[] = {u"-t", u"-h"};
  // A flag without its value has to be refused here, because further on a null value reads as the
  // flag being absent and would show everything.
  for (CONST CHAR16 *Flag : kValued) {
    if (ShellArgsHasFlag(Package, Flag) && ShellArgsGetValue(Package, Flag) == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_VALUE, gDebug1PackageHandle, kCommand, Flag);
      return SHELL_INVALID_PARAMETER;
    }
  }
  UINTN Chosen = 0;
  constexpr CONST CHAR16 *kExclusive[] = {u"-t", u"-h", u"-s", u"-a"};
  for (CONST CHAR16 *Flag : kExclusive) {
    Chosen += ShellArgsHasFlag(Package, Flag) ? 1 : 0;
  }
  // For example, -t 4 -h 0x10 counts 2 and is refused.
  if (Chosen > 1) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gDebug1PackageHandle, kCommand);
    return SHELL_INVALID_PARAMETER;
  }
  VOID *Found = nullptr;
  if (!EFI_ERROR(Debug1FindConfigTable(&gEfiSmbiosTableGuid, &Found))) {
    mSmbiosEntryPoint2 = static_cast<SMBIOS_TABLE_ENTRY_POINT *>(Found);
  }
  Found = nullptr;
  if (!EFI_ERROR(Debug1FindConfigTable(&gEfiSmbios3TableGuid, &Found))) {
    mSmbiosEntryPoint3 = static_cast<SMBIOS_TABLE_3_0_ENTRY_POINT *>(Found);
  }
  // One table is enough; the run fails only when both lookups do.
  if (mSmbiosEntryPoint2 == nullptr && mSmbiosEntryPoint3 == nullptr) {
    ShellPrintAt(-1, -1, u"Cannot get SMBIOS Table\r\n");
    return SHELL_NOT_FOUND;
  }
  CONST CHAR16 *TypeText = ShellArgsGetValue(Package, u"-t");
  const UINT8 QueryType = TypeText != nullptr ? UINT8(ShellTextToUintn(TypeText)) : kAnyType;
  if (ShellArgsHasFlag(Package, u"-a")) {
    mSmbiosShowType = SHOW_ALL;
  }
  if (mSmbiosEntryPoint2 != nullptr) {
    SMBIOS_TABLE_ENTRY_POINT *EntryPoint = mSmbiosEntryPoint2;
    // The anchor is four characters with no terminator, so it is compared as bytes.
    if (CompareMem(EntryPoint->AnchorString, "_SM_", 4) != 0) {
      return Damaged();
    }
    mSmbiosTableStart2 = {reinterpret_cast<CONST UINT8 *>(UINTN(EntryPoint->TableAddress)), EntryPoint->TableLength};
    TABLE_RUN Run = {mSmbiosTableStart2,
                     EntryPoint->NumberOfSmbiosStructures,
                     SmbiosGetStructure2,
                     nullptr,
                     EntryPoint->MajorVersion,
                     EntryPoint->MinorVersion,
                     FALSE};
    const SHELL_STATUS Status = ShowTable(Run, Package, QueryType);
    // An error or a user break in the 2.x table ends the command, and the 3.x table is then not
    // shown.
    if (Status != SHELL_SUCCESS) {
      return Status;
    }
  }
  if (mSmbiosEntryPoint3 != nullptr) {
    SMBIOS_TABLE_3_0_ENTRY_POINT *EntryPoint = mSmbiosEntryPoint3;
    if (CompareMem(EntryPoint->AnchorString, "_SM3_", 5) != 0) {
      return Damaged();
    }
    if (!Measure3(EntryPoint)) {
      return SHELL_NOT_FOUND;
    }
    mSmbiosTableStart3 = {reinterpret_cast<CONST UINT8 *>(UINTN(EntryPoint->TableAddress)), mSmbiosTableSize3};
    TABLE_RUN Run = {mSmbiosTableStart3,
                     mSmbiosStructCount3,
                     SmbiosGetStructure3,
                     nullptr,
                     EntryPoint->MajorVersion,
                     EntryPoint->MinorVersion,
                     TRUE};
    return ShowTable(Run, Package, QueryType);
  }
  return SHELL_SUCCESS;
}

}  // namespace

// Run is handed over as the callback and its status kept while the globals are cleared, so the
// clearing happens after failed runs too.
SHELL_STATUS EFIAPI SmbiosViewMain(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  const SHELL_STATUS Status = Debug1WithArguments(kCommand, kFlags, FALSE, Run);
  // The next run looks the tables up again.
  mSmbiosEntryPoint2 = nullptr;
  mSmbiosEntryPoint3 = nullptr;
  mSmbiosTableStart2 = mSmbiosTableStart3 = mSmbiosCurrentTable = {nullptr, 0};
  return Status;
}
