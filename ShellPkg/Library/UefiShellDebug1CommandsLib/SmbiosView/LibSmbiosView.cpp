/*
 * Walks SMBIOS structure tables and prints their entry points. The walks rest on
 * SmbiosStructureSize, which measures one structure and returns 0 for one that does not fit, so
 * that a caller stops instead of stepping past the table. GetStructure starts at the table's first
 * byte for each lookup, while SmbiosGetString finds strings inside mSmbiosCurrentTable. The
 * tables, the version and the current view are shared globals that start out empty.
 * mSmbiosCurrentTable has to name the table that holds a structure before its strings are asked
 * for, or they come back as NULL.
 */
#include "LibSmbiosView.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

constinit UINT8 mSmbiosShowType = SHOW_DETAIL;
constinit UINT8 mSmbiosVersionMajor = 0;
constinit UINT8 mSmbiosVersionMinor = 0;
constinit SMBIOS_TABLE_ENTRY_POINT *mSmbiosEntryPoint2 = nullptr;
constinit SMBIOS_TABLE_3_0_ENTRY_POINT *mSmbiosEntryPoint3 = nullptr;
constinit SMBIOS_TABLE_VIEW mSmbiosTableStart2 = {nullptr, 0};
constinit SMBIOS_TABLE_VIEW mSmbiosTableStart3 = {nullptr, 0};
constinit UINTN mSmbiosTableSize3 = 0;
constinit UINTN mSmbiosStructCount3 = 0;
constinit SMBIOS_TABLE_VIEW mSmbiosCurrentTable = {nullptr, 0};

namespace {

constexpr UINTN kHeaderSize = sizeof(SMBIOS_STRUCTURE);

// The lower bound is tested before the subtraction, because a pointer below Start would turn into
// a huge unsigned distance. An empty view contains nothing.
BOOLEAN Inside(CONST SMBIOS_TABLE_VIEW &Table, CONST UINT8 *Structure) {
  return Table.Start != nullptr && Structure >= Table.Start && UINTN(Structure - Table.Start) < Table.Size;
}

// A linear search in which the first structure with the handle wins. On failure *Handle becomes
// 0xFFFF, but *Structure and *Length keep what the caller had in them.
UINT16 GetStructure(CONST SMBIOS_TABLE_VIEW &Table, UINT16 *Handle, CONST UINT8 **Structure, UINT16 *Length) {
  CONST UINT8 *At = Table.Start;
  while (At != nullptr && Inside(Table, At)) {
    const UINTN Size = SmbiosStructureSize(Table, At);
    if (Size == 0) {
      break;
    }
    CONST UINT8 *Next = At + Size;
    if (UnalignedRead16(At + 2) == *Handle) {
      *Structure = At;
      *Length = UINT16(Size);
      // The next handle is read only after the next structure has been measured, since its header
      // could otherwise lie outside the table.
      const BOOLEAN Last =
          At[0] == SMBIOS_TYPE_END_OF_TABLE || !Inside(Table, Next) || SmbiosStructureSize(Table, Next) == 0;
      *Handle = Last ? 0xFFFF : UnalignedRead16(Next + 2);
      return 0;
    }
    // Bytes behind the end-of-table structure are not searched, even when the table's size covers
    // more.
    if (At[0] == SMBIOS_TYPE_END_OF_TABLE) {
      break;
    }
    At = Next;
  }
  *Handle = 0xFFFF;
  return kSmbiosInvalidHandle;
}

}  // namespace

UINTN SmbiosStructureSize(IN CONST SMBIOS_TABLE_VIEW &Table, IN CONST UINT8 *Structure) {
  if (!Inside(Table, Structure)) {
    return 0;
  }
  const UINTN Left = Table.Size - UINTN(Structure - Table.Start);
  // The remaining size is tested first because Structure[1] may be read only when a whole header
  // is left.
  if (Left < kHeaderSize || Structure[1] < kHeaderSize || Structure[1] > Left) {
    return 0;
  }
  // The search starts behind the formatted part, whose own zeros must not count. With a formatted
  // length of 0x0B and the string "AB", the two NULs lie at 0x0D and 0x0E and the size is 0x0F.
  for (UINTN At = Structure[1]; At + 1 < Left; ++At) {
    if (Structure[At] == 0 && Structure[At + 1] == 0) {
      return At + 2;
    }
  }
  return 0;
}

CONST CHAR8 *SmbiosGetString(IN OUT CONST UINT8 **Structure, IN UINT16 StringNumber) {
  ASSERT_NOT_NULL(Structure);
  const UINTN Size = SmbiosStructureSize(mSmbiosCurrentTable, *Structure);
  if (StringNumber == 0xFFFF) {
    *Structure = Size == 0 ? nullptr : *Structure + Size;
    return nullptr;
  }
  if (StringNumber == 0 || Size == 0) {
    return nullptr;
  }
  CONST UINT8 *Text = *Structure + (*Structure)[1];
  CONST UINT8 *End = *Structure + Size - 1;  // the set's final NUL
  // Strings have no index, so each one before the wanted number is skipped up to its NUL. In a
  // structure without strings the first byte is already NUL and the loop ends at once.
  for (UINT16 Number = 1; Text < End && *Text != 0; ++Number) {
    if (Number == StringNumber) {
      return reinterpret_cast<CONST CHAR8 *>(Text);
    }
    while (*Text != 0) {
      ++Text;
    }
    ++Text;
  }
  return nullptr;
}

UINT16 SmbiosGetStructure2(IN OUT UINT16 *Handle, OUT CONST UINT8 **Structure, OUT UINT16 *Length) {
  return GetStructure(mSmbiosTableStart2, Handle, Structure, Length);
}

UINT16 SmbiosGetStructure3(IN OUT UINT16 *Handle, OUT CONST UINT8 **Structure, OUT UINT16 *Length) {
  // The view is built from mSmbiosTableSize3, so that variable bounds this walk and not the Size
  // member of mSmbiosTableStart3.
  return GetStructure(SMBIOS_TABLE_VIEW{mSmbiosTableStart3.Start, mSmbiosTableSize3}, Handle, Structure, Length);
}

// Destination needs Length + 1 bytes for the added NUL. The anchors in the entry points carry no
// terminator, so they pass through here before being printed with %a.
VOID SmbiosCopyText(OUT CHAR8 *Destination, IN CONST UINT8 *Source, IN UINTN Length) {
  for (UINTN Index = 0; Index < Length; ++Index) {
    Destination[Index] = CHAR8(Source[Index]);
  }
  Destination[Length] = '\0';
}

VOID SmbiosPrintEntryPoint2(IN CONST SMBIOS_TABLE_ENTRY_POINT *EntryPoint, IN UINT8 Option) {
  if (EntryPoint == nullptr) {
    ShellPrintAt(-1, -1, u"SMBiosTable is NULL!\r\n");
    return;
  }
  if (Option == SHOW_NONE) {
    return;
  }
  // The levels add up: SHOW_DETAIL prints this block and the next one, while SHOW_OUTLINE prints
  // neither and leaves just the closing newline.
  if (Option >= SHOW_NORMAL) {
    CHAR8 Anchor[6];
    SmbiosCopyText(Anchor, EntryPoint->AnchorString, 4);
    ShellPrintAt(-1, -1, u"%HSMBIOS Entry Point Structure:%N\r\n");
    ShellPrintAt(-1, -1, u"Anchor String:        %a\r\n", Anchor);
    ShellPrintAt(-1, -1, u"EPS Checksum:         0x%x\r\n", UINT32(EntryPoint->EntryPointStructureChecksum));
    ShellPrintAt(-1, -1, u"Entry Point Len:      %d\r\n", UINT32(EntryPoint->EntryPointLength));
    ShellPrintAt(-1, -1, u"Version:              %d.%d\r\n", UINT32(EntryPoint->MajorVersion),
                 UINT32(EntryPoint->MinorVersion));
    ShellPrintAt(-1, -1, u"Number of Structures: %d\r\n", UINT32(EntryPoint->NumberOfSmbiosStructures));
    ShellPrintAt(-1, -1, u"Max Struct size:      %d\r\n", UINT32(EntryPoint->MaxStructureSize));
    ShellPrintAt(-1, -1, u"Table Address:        0x%p\r\n", reinterpret_cast<VOID *>(UINTN(EntryPoint->TableAddress)));
    ShellPrintAt(-1, -1, u"Table Length:         %d\r\n", UINT32(EntryPoint->TableLength));
  }
  if (Option >= SHOW_DETAIL) {
    CHAR8 Anchor[6];
    SmbiosCopyText(Anchor, EntryPoint->IntermediateAnchorString, 5);
    ShellPrintAt(-1, -1, u"Entry Point revision: 0x%x\r\n", UINT32(EntryPoint->EntryPointRevision));
    ShellPrintAt(-1, -1, u"SMBIOS BCD Revision:  0x%x\r\n", UINT32(EntryPoint->SmbiosBcdRevision));
    ShellPrintAt(-1, -1, u"Inter Anchor:         %a\r\n", Anchor);
    ShellPrintAt(-1, -1, u"Inter Checksum:       0x%x\r\n", UINT32(EntryPoint->IntermediateChecksum));
    ShellPrintAt(-1, -1, u"Formatted Area:  \r\n");
    ShellPrintHexDump(2, 0, sizeof(EntryPoint->FormattedArea), EntryPoint->FormattedArea);
  }
  PrintToConOut(u"\n");
}

VOID SmbiosPrintEntryPoint3(IN CONST SMBIOS_TABLE_3_0_ENTRY_POINT *EntryPoint, IN UINT8 Option) {
  if (EntryPoint == nullptr) {
    ShellPrintAt(-1, -1, u"SMBiosTable is NULL!\r\n");
    return;
  }
  if (Option == SHOW_NONE) {
    return;
  }
  if (Option >= SHOW_NORMAL) {
    CHAR8 Anchor[6];
    SmbiosCopyText(Anchor, EntryPoint->AnchorString, 5);
    ShellPrintAt(-1, -1, u"%HSMBIOS 3.0 (64-bit) Entry Point Structure:%N\r\n");
    ShellPrintAt(-1, -1, u"Anchor String:        %a\r\n", Anchor);
    ShellPrintAt(-1, -1, u"EPS Checksum:         0x%x\r\n", UINT32(EntryPoint->EntryPointStructureChecksum));
    ShellPrintAt(-1, -1, u"Entry Point Len:      %d\r\n", UINT32(EntryPoint->EntryPointLength));
    ShellPrintAt(-1, -1, u"Version:              %d.%d\r\n", UINT32(EntryPoint->MajorVersion),
                 UINT32(EntryPoint->MinorVersion));
    ShellPrintAt(-1, -1, u"SMBIOS Docrev:        0x%x\r\n", UINT32(EntryPoint->DocRev));
    ShellPrintAt(-1, -1, u"Table Max Size:       %d\r\n", EntryPoint->TableMaximumSize);
    ShellPrintAt(-1, -1, u"Table Address:        0x%p\r\n", reinterpret_cast<VOID *>(UINTN(EntryPoint->TableAddress)));
  }
  if (Option >= SHOW_DETAIL) {
    ShellPrintAt(-1, -1, u"Entry Point revision: 0x%x\r\n", UINT32(EntryPoint->EntryPointRevision));
  }
  PrintToConOut(u"\n");
}
