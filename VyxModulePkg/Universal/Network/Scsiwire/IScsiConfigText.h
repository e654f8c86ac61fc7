// The texts of the configuration form: addresses, LUNs and ISIDs to text and back, and bounded copies between
// the form's 16-bit fields and the stored 8-bit ones.
#pragma once

#include <Uefi.h>

inline constexpr UINTN ISCSI_IP4_TEXT_SIZE = 16;
inline constexpr UINTN ISCSI_LUN_TEXT_SIZE = 21;
inline constexpr UINTN ISCSI_ISID_TEXT_SIZE = 13;

// Four parts of decimal digits up to 255 separated by '.' (an empty part is 0, one '.' may follow the last);
// EFI_INVALID_PARAMETER for anything else.
EFI_STATUS IscsiParseIp4(IN CONST CHAR8 *Text, OUT EFI_IPv4_ADDRESS *Ip);
// A decimal port of 1 to 65535 and nothing else; FALSE, and Port unchanged, for anything else.
BOOLEAN IscsiParsePort(IN CONST CHAR8 *Text, OUT UINT16 *Port);
VOID IscsiIp4Text(IN CONST EFI_IPv4_ADDRESS *Ip, OUT CHAR16 *Text);
// Up to four groups of 1 to 4 hex digits separated by '-', each a big-endian 16-bit value; missing groups 0.
EFI_STATUS IscsiParseLun(IN CONST CHAR8 *Text, OUT UINT8 *Lun);
// The groups without leading zeros joined by '-', trailing zero groups left out ("0" for LUN 0).
VOID IscsiLunText(IN CONST UINT8 *Lun, OUT CHAR16 *Text);
VOID IscsiIsidText(IN CONST UINT8 *Isid, OUT CHAR16 *Text);
// Exactly six hex digits become the ISID's last three bytes (the first three stay the OUI);
// EFI_INVALID_PARAMETER, and the ISID unchanged, for anything else.
EFI_STATUS IscsiParseIsidTail(IN CONST CHAR16 *Text, IN OUT UINT8 *Isid);
// Copies a text of at most SourceSize characters (terminated or not) into Capacity characters, always
// terminated; the narrow copy refuses a character above 0xFF with EFI_INVALID_PARAMETER and a text that does
// not fit with EFI_BUFFER_TOO_SMALL, leaving Destination empty.
EFI_STATUS IscsiCopyNarrow(IN CONST CHAR16 *Source, IN UINTN SourceSize, OUT CHAR8 *Destination, IN UINTN Capacity);
VOID IscsiCopyWide(IN CONST CHAR8 *Source, IN UINTN SourceSize, OUT CHAR16 *Destination, IN UINTN Capacity);
