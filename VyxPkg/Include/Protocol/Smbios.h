// EFI_SMBIOS_PROTOCOL: the records of the machine's SMBIOS table, one after another.
#pragma once

#include "IndustryStandard/SmBios.h"
#include "Uefi/UefiBaseType.h"

using EFI_SMBIOS_HANDLE = UINT16;
using EFI_SMBIOS_TYPE = UINT8;
using EFI_SMBIOS_TABLE_HEADER = SMBIOS_STRUCTURE;

// GetNext's first handle; a walk ends when it answers EFI_NOT_FOUND.
inline constexpr EFI_SMBIOS_HANDLE SMBIOS_HANDLE_PI_RESERVED = 0xFFFE;

struct EFI_SMBIOS_PROTOCOL;

struct EFI_SMBIOS_PROTOCOL {
  // SmbiosHandle goes in as the wanted handle, or as SMBIOS_HANDLE_PI_RESERVED to have a free one
  // chosen and returned. Record must be followed by its strings and the closing double null.
  EFI_STATUS(EFIAPI *Add)
  (IN CONST EFI_SMBIOS_PROTOCOL *This, IN EFI_HANDLE ProducerHandle OPTIONAL, IN OUT EFI_SMBIOS_HANDLE *SmbiosHandle,
   IN EFI_SMBIOS_TABLE_HEADER *Record);
  // Strings count from 1, as in the table itself, where 0 stands for no string.
  EFI_STATUS(EFIAPI *UpdateString)
  (IN CONST EFI_SMBIOS_PROTOCOL *This, IN EFI_SMBIOS_HANDLE *SmbiosHandle, IN UINTN *StringNumber, IN CHAR8 *String);
  EFI_STATUS(EFIAPI *Remove)(IN CONST EFI_SMBIOS_PROTOCOL *This, IN EFI_SMBIOS_HANDLE SmbiosHandle);
  // Each call replaces SmbiosHandle with that of the record found, so pass the same variable again
  // to go on. Type, when given, skips records of other types.
  EFI_STATUS(EFIAPI *GetNext)
  (IN CONST EFI_SMBIOS_PROTOCOL *This, IN OUT EFI_SMBIOS_HANDLE *SmbiosHandle, IN EFI_SMBIOS_TYPE *Type OPTIONAL,
   OUT EFI_SMBIOS_TABLE_HEADER **Record, OUT EFI_HANDLE *ProducerHandle OPTIONAL);
  UINT8 MajorVersion;
  UINT8 MinorVersion;
};

inline constinit EFI_GUID gEfiSmbiosProtocolGuid = {
    0x03583ff6, 0xcb36, 0x4940, {0x94, 0x7e, 0xb9, 0xb3, 0x9f, 0x4a, 0xfa, 0xf7}};
