// The platform configuration database: the layout shared by the earlier boot phase's database (in a GUID
// HOB), the driver's own database (a raw section of its firmware file) and the tool that builds both.
// Every offset is a byte offset from the start of its database; every integer is little-endian.
#pragma once

#include "Uefi/UefiBaseType.h"

inline constinit EFI_GUID gPcdDataBaseSignatureGuid = {
    0x3c7d193c, 0x682c, 0x4c14, {0xa6, 0x8f, 0x55, 0x2d, 0xea, 0x4f, 0x43, 0x7e}};

// The GUID HOB that hands the earlier phase's database over (a second one holds its image as built).
inline constinit EFI_GUID gPcdDataBaseHobGuid = {
    0xea296d92, 0x0b69, 0x423c, {0x8c, 0x28, 0x33, 0xb4, 0xe0, 0xa9, 0x12, 0x68}};

inline constexpr UINT32 PCD_DATABASE_FORMAT_VERSION = 7;

struct PCD_DATABASE_HEADER {
  EFI_GUID Signature;
  UINT32 FormatVersion;
  UINT32 DataLength;
  UINT64 CurrentSkuId;
  UINT32 Reserved;
  UINT32 ZeroInitSize;
  UINT32 LocalTokenTableOffset;
  UINT32 ExMapOffset;
  UINT32 GuidTableOffset;
  UINT32 StringTableOffset;
  UINT32 SizeTableOffset;
  UINT32 SkuTableOffset;
  UINT32 NameTableOffset;
  UINT16 LocalTokenCount;
  UINT16 ExTokenCount;
  UINT16 GuidCount;
  UINT8 Pad[6];
};
static_assert(sizeof(PCD_DATABASE_HEADER) == 80);
static_assert(OFFSET_OF(PCD_DATABASE_HEADER, CurrentSkuId) == 24);
static_assert(OFFSET_OF(PCD_DATABASE_HEADER, ZeroInitSize) == 36);
static_assert(OFFSET_OF(PCD_DATABASE_HEADER, NameTableOffset) == 64);
static_assert(OFFSET_OF(PCD_DATABASE_HEADER, GuidCount) == 72);

struct PCD_EX_MAP_ENTRY {
  UINT32 ExTokenNumber;
  UINT16 TokenNumber;  // global token number
  UINT16 TokenSpaceIndex;
};
static_assert(sizeof(PCD_EX_MAP_ENTRY) == 8);

struct PCD_VARIABLE_HEAD {
  UINT32 NameOffset;  // string table: UCS-2 variable name
  UINT32 DefaultOffset;
  UINT16 GuidIndex;
  UINT16 VariableOffset;
  UINT32 Attributes;  // 0: keep the variable's own, or the default for a new one
  UINT16 Property;
};
static_assert(sizeof(PCD_VARIABLE_HEAD) == 20);
static_assert(OFFSET_OF(PCD_VARIABLE_HEAD, Property) == 16);

inline constexpr UINT16 PCD_VARIABLE_PROPERTY_LOCK = 0x0001;

struct PCD_SIZE_ENTRY {
  UINT16 MaxSize;
  UINT16 CurrentSize;
};
static_assert(sizeof(PCD_SIZE_ENTRY) == 4);

struct PCD_NAME_ENTRY {
  UINT32 TokenSpaceNameOffset;  // string table: ASCII
  UINT32 PcdNameOffset;         // string table: ASCII
};
static_assert(sizeof(PCD_NAME_ENTRY) == 8);

// A SKU delta record; UINT32 entries (low 24 bits a database offset, high 8 bits the byte) follow the
// fixed part up to Length. Records start 8-aligned.
struct PCD_SKU_DELTA {
  UINT64 SkuId;
  UINT64 BaseSkuId;
  UINT32 Length;
};
inline constexpr UINT32 PCD_SKU_DELTA_ENTRIES = 20;
static_assert(OFFSET_OF(PCD_SKU_DELTA, Length) + sizeof(UINT32) == PCD_SKU_DELTA_ENTRIES);
inline constexpr UINT32 PCD_SKU_DELTA_OFFSET_MASK = 0x00FFFFFF;
inline constexpr UINT32 PCD_SKU_DELTA_VALUE_SHIFT = 24;

// The local token word.
inline constexpr UINT32 PCD_TYPE_HII = 0x80000000;
inline constexpr UINT32 PCD_TYPE_VPD = 0x40000000;
inline constexpr UINT32 PCD_TYPE_STRING = 0x10000000;
inline constexpr UINT32 PCD_TYPE_DATA = 0;
inline constexpr UINT32 PCD_TYPE_ALL_SET = PCD_TYPE_HII | PCD_TYPE_VPD | PCD_TYPE_STRING;
inline constexpr UINT32 PCD_DATUM_TYPE_MASK = 0x0F000000;
inline constexpr UINT32 PCD_DATUM_TYPE_SHIFT = 24;
inline constexpr UINT32 PCD_DATUM_TYPE_BOOLEAN = 0x00100000;  // marks a UINT8 datum as BOOLEAN
inline constexpr UINT32 PCD_DATABASE_OFFSET_MASK = 0x20EFFFFF;

inline constexpr UINT32 PCD_DATUM_TYPE_POINTER = 0;
inline constexpr UINT32 PCD_DATUM_TYPE_UINT8 = 1;
inline constexpr UINT32 PCD_DATUM_TYPE_UINT16 = 2;
inline constexpr UINT32 PCD_DATUM_TYPE_UINT32 = 4;
inline constexpr UINT32 PCD_DATUM_TYPE_UINT64 = 8;

constexpr UINT32 PcdTokenKind(UINT32 Word) {
  return Word & PCD_TYPE_ALL_SET;
}
constexpr UINT32 PcdDatumType(UINT32 Word) {
  return (Word & PCD_DATUM_TYPE_MASK) >> PCD_DATUM_TYPE_SHIFT;
}
constexpr UINT32 PcdDatumOffset(UINT32 Word) {
  return Word & PCD_DATABASE_OFFSET_MASK;
}
