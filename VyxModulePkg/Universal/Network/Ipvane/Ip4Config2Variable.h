// The stored form of a controller's IPv4 configuration: a checksum, a record count, records of
// {offset, reserved, size, type}, and the data packed backwards from the end (the first record's data
// last), all little-endian; the whole variable sums to 0xFFFF.
#pragma once

#include <Uefi.h>

inline constexpr UINT32 IP4_CONFIG2_DATA_TYPES = 5;  // types from 5 up name no item
inline constexpr UINTN IP4_CONFIG2_VARIABLE_HEAD = 4;
inline constexpr UINTN IP4_CONFIG2_RECORD_SIZE = 12;

struct IP4_CONFIG2_SAVED_ITEM {
  UINT32 DataType;
  const VOID *Data;
  UINT32 DataSize;
};

// The variable for Count items, in a pool buffer the caller frees; NULL without pool.
UINT8 *Ip4Config2EncodeVariable(const IP4_CONFIG2_SAVED_ITEM *Items, UINT32 Count, UINTN *VariableSize);

using IP4_CONFIG2_RECORD_VISIT = VOID (*)(VOID *Context, const IP4_CONFIG2_SAVED_ITEM &Item);
// Visits every record of a known type whose data lies inside the variable. EFI_VOLUME_CORRUPTED, visiting
// nothing, when the checksum does not verify or the records do not fit.
EFI_STATUS Ip4Config2DecodeVariable(const UINT8 *Variable, UINTN VariableSize, IP4_CONFIG2_RECORD_VISIT Visit,
                                    VOID *Context);
