// Checks a configuration database against its own sizes before the service trusts any offset in it.
// A database that passes can be read and written through its tokens without leaving its bytes, and no
// write through a token can reach the header, a table, a variable head or a name.
#pragma once

#include "Guid/PcdDataBase.h"

// Where a database sits in the global token numbering and how many bytes it may use.
struct PCD_CHECK_CONTEXT {
  UINT64 Available;       // bytes from the database start; DataLength + ZeroInitSize must fit
  UINT32 TokensBefore;    // tokens numbered before this database's first one (0 for the earlier phase)
  BOOLEAN NeedsSkuTable;  // only the driver's own database carries the SKU id table
};

// DataLength + ZeroInitSize: the bytes a loaded database occupies.
UINT64 PcdDatabaseSize(const PCD_DATABASE_HEADER *Header);

// Version and DataLength against the ImageSize bytes at Image (the header is read only when present);
// the caller has matched the signature. EFI_VOLUME_CORRUPTED or EFI_INCOMPATIBLE_VERSION with *Reason set.
EFI_STATUS PcdCheckHeader(const VOID *Image, UINT64 ImageSize, const CHAR8 **Reason);

// Bytes of zeroed scratch that PcdCheckDatabase needs for a database that may use Available bytes.
UINT64 PcdCheckScratchSize(UINT64 Available);

// The whole database: header, tables, every token's datum, variable head and name. Database must be
// 8-aligned; Scratch zeroed and PcdCheckScratchSize bytes long.
EFI_STATUS PcdCheckDatabase(const VOID *Database, const PCD_CHECK_CONTEXT *Context, UINT8 *Scratch,
                            const CHAR8 **Reason);

// The SKU delta record of SkuId (only records with BaseSkuId 0 count) among the records that follow a
// database image from DataLength rounded up to 8. EFI_NOT_FOUND when there is none, EFI_VOLUME_CORRUPTED
// when a record before it does not fit the image. Image must be 8-aligned.
EFI_STATUS PcdFindSkuDelta(const UINT8 *Image, UINT64 ImageSize, UINT32 DataLength, UINT64 SkuId,
                           const PCD_SKU_DELTA **Record, const CHAR8 **Reason);

// Stores the bytes of a record found by PcdFindSkuDelta into a database of DatabaseSize bytes; nothing is
// stored when any entry lies outside it or in its header.
EFI_STATUS PcdApplySkuDeltaRecord(const PCD_SKU_DELTA *Record, UINT8 *Database, UINT64 DatabaseSize,
                                  const CHAR8 **Reason);
