// What smbiosview knows of the tables: the entry points found in the configuration table, the structure
// table each names, and walks over its structures and their strings that stay inside the table.
#pragma once

#include <IndustryStandard/SmBios.h>
#include <Uefi.h>

enum : UINT8 { SHOW_NONE = 0, SHOW_OUTLINE = 1, SHOW_NORMAL = 2, SHOW_DETAIL = 3, SHOW_ALL = 4 };
inline constexpr UINT16 kSmbiosInvalidHandle = 131;

struct SMBIOS_STATISTICS_ENTRY {
  UINT16 Index;
  UINT8 Type;
  UINT16 Handle;
  UINT16 Offset;
  UINT16 Length;
};

// One structure table: where it starts and how many bytes it holds.
struct SMBIOS_TABLE_VIEW {
  CONST UINT8 *Start;
  UINTN Size;
};

extern UINT8 mSmbiosShowType;
extern UINT8 mSmbiosVersionMajor;
extern UINT8 mSmbiosVersionMinor;
extern SMBIOS_TABLE_ENTRY_POINT *mSmbiosEntryPoint2;
extern SMBIOS_TABLE_3_0_ENTRY_POINT *mSmbiosEntryPoint3;
extern SMBIOS_TABLE_VIEW mSmbiosTableStart2;
extern SMBIOS_TABLE_VIEW mSmbiosTableStart3;
extern UINTN mSmbiosTableSize3;
extern UINTN mSmbiosStructCount3;
// The table being shown: strings are looked up only inside it.
extern SMBIOS_TABLE_VIEW mSmbiosCurrentTable;

// The bytes of the structure at Structure with its strings (up to the double NUL), or 0 when its formatted
// part or its strings run past the table's end.
UINTN SmbiosStructureSize(IN CONST SMBIOS_TABLE_VIEW &Table, IN CONST UINT8 *Structure);

// String StringNumber (from 1) of the structure, NULL for 0 or when it has fewer strings. With 0xFFFF,
// *Structure moves to the next structure (NULL at the table's end or on a damaged structure); for any other
// number the structure pointer stays where it is, so that later fields are read from the same structure.
CONST CHAR8 *SmbiosGetString(IN OUT CONST UINT8 **Structure, IN UINT16 StringNumber);

// The structure of that handle in the 2.x or 3.x table: its address and length with strings; *Handle becomes
// the next structure's handle, or 0xFFFF after the last. 0, or kSmbiosInvalidHandle when none has it.
UINT16 SmbiosGetStructure2(IN OUT UINT16 *Handle, OUT CONST UINT8 **Structure, OUT UINT16 *Length);
UINT16 SmbiosGetStructure3(IN OUT UINT16 *Handle, OUT CONST UINT8 **Structure, OUT UINT16 *Length);

VOID SmbiosPrintEntryPoint2(IN CONST SMBIOS_TABLE_ENTRY_POINT *EntryPoint, IN UINT8 Option);
VOID SmbiosPrintEntryPoint3(IN CONST SMBIOS_TABLE_3_0_ENTRY_POINT *EntryPoint, IN UINT8 Option);
VOID SmbiosCopyText(OUT CHAR8 *Destination, IN CONST UINT8 *Source, IN UINTN Length);

// The field-by-field interpretation of one structure (SmbiosInterpret.cpp).
EFI_STATUS SmbiosShowStructure(IN CONST UINT8 *Structure, IN UINT8 Option);
