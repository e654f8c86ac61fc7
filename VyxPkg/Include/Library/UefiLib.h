// Small services over the firmware's tables and variables, and the choice of a language.
#pragma once

#include <Uefi.h>
#include <Protocol/SimpleTextIn.h>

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

// A TPL_CALLBACK event that runs NotifyFunction for every installation of ProtocolGuid, signalled once
// at once so that it also sees an interface installed before. Failures are assertions.
EFI_EVENT EFIAPI CreateProtocolNotifyEvent(IN EFI_GUID *ProtocolGuid, IN EFI_EVENT_NOTIFY NotifyFunction,
                                           IN VOID *NotifyContext OPTIONAL, OUT VOID **Registration);

// ReadVariableToPool of a variable of the UEFI global-variable GUID.
EFI_STATUS EFIAPI ReadGlobalVariableToPool(IN CONST CHAR16 *Name, OUT VOID **Value, OUT UINTN *Size OPTIONAL);

// The notification of events that are only signalled.
VOID EFIAPI EmptyEventNotify(IN EFI_EVENT Event, IN VOID *Context);

// Twice the columns the text takes (0xFFF0 makes the characters after it narrow, 0xFFF1 wide). With LimitWidth,
// stops at the first character that takes the width past MaxWidth columns and stores its index in *Offset.
UINTN EFIAPI ConsoleStringDisplayWidth(IN CONST CHAR16 *String, IN BOOLEAN LimitWidth, IN UINTN MaxWidth,
                                       OUT UINTN *Offset OPTIONAL);

// Draws the lines (ended by NULL) centred in a box on the console and, with Key, waits for a key stroke.
VOID EFIAPI ShowConsolePopUp(IN UINTN Attribute, OUT EFI_INPUT_KEY *Key OPTIONAL, ...);
