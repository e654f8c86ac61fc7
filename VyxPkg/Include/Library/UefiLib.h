// Small services over the firmware's tables and variables, and the choice of a language.
#pragma once

#include <Uefi.h>

// The vendor table of the first configuration-table entry whose GUID is TableGuid; else
// EFI_NOT_FOUND with *Table NULL.
EFI_STATUS EFIAPI FindConfigurationTable(IN CONST EFI_GUID *TableGuid, OUT VOID **Table);

// Reads a variable into a new pool buffer the caller frees. A missing variable is EFI_NOT_FOUND with
// *Value NULL; a variable of size 0 succeeds with *Value NULL. The data is followed by zeroed bytes, so it ends
// as 8-bit or UCS-2 text whether or not it holds a terminator of its own.
EFI_STATUS EFIAPI ReadVariableToPool(IN CONST CHAR16 *Name, IN CONST EFI_GUID *Guid, OUT VOID **Value,
                                     OUT UINTN *Size OPTIONAL);

// The language modes of PickBestLanguage.
inline constexpr UINTN PickRfc4646 = 0;  // ';'-separated codes such as "en-US;fr-FR"
inline constexpr UINTN PickIso639 = 1;   // three-letter codes back to back, such as "engfra"

// A pool copy of the first supported code that the first matching candidate is a prefix of, or NULL.
// The candidates follow IsoMode and end with (CHAR8 *)NULL. In RFC 4646 mode a candidate is shortened
// at its last '-' and tried again. Any IsoMode other than PickRfc4646 means ISO 639-2.
CHAR8 *EFIAPI PickBestLanguage(IN CONST CHAR8 *SupportedLanguages, IN UINTN IsoMode, ...);

// The file-name GUID inside a media firmware-file node, or NULL for any other node.
EFI_GUID *EFIAPI GetFvFileNameFromNode(IN CONST EFI_DEVICE_PATH_PROTOCOL *FvDevicePathNode);
