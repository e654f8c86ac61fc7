// The SMBIOS entry points (2.x "_SM_" with its "_DMI_" part, and 3.x "_SM3_") and the header every
// structure of the table starts with.
#pragma once

#include <Uefi.h>

#pragma pack(push, 1)

struct SMBIOS_TABLE_ENTRY_POINT {
  UINT8 AnchorString[4];
  UINT8 EntryPointStructureChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT16 MaxStructureSize;
  UINT8 EntryPointRevision;
  UINT8 FormattedArea[5];
  UINT8 IntermediateAnchorString[5];
  UINT8 IntermediateChecksum;
  UINT16 TableLength;
  UINT32 TableAddress;
  UINT16 NumberOfSmbiosStructures;
  UINT8 SmbiosBcdRevision;
};
static_assert(sizeof(SMBIOS_TABLE_ENTRY_POINT) == 0x1F);

struct SMBIOS_TABLE_3_0_ENTRY_POINT {
  UINT8 AnchorString[5];
  UINT8 EntryPointStructureChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 DocRev;
  UINT8 EntryPointRevision;
  UINT8 Reserved;
  UINT32 TableMaximumSize;
  UINT64 TableAddress;
};
static_assert(sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) == 0x18);

struct SMBIOS_STRUCTURE {
  UINT8 Type;
  UINT8 Length;
  UINT16 Handle;
};

#pragma pack(pop)

// The entry point of a 2.x table: its checksum covers EntryPointLength bytes, the intermediate one 15 bytes
// from the intermediate anchor.
#define SMBIOS_INTERMEDIATE_OFFSET 0x10
#define SMBIOS_INTERMEDIATE_LENGTH 0x0F
#define SMBIOS_TYPE_END_OF_TABLE 127
