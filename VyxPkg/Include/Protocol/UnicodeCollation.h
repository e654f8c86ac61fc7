// EFI_UNICODE_COLLATION_PROTOCOL (version 2, RFC 4646 language codes).
#pragma once

#include <Uefi.h>

// Describes the firmware's table for comparing, matching and case-converting UTF-16 strings and
// for converting them to and from 8-bit FAT names. A caller picks an instance by its
// SupportedLanguages and then passes that instance as This to each call. The case conversions work
// in place on the caller's string.
struct EFI_UNICODE_COLLATION_PROTOCOL;

using EFI_UNICODE_COLLATION_STRICOLL = INTN(EFIAPI *)(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN CHAR16 *Str1,
                                                      IN CHAR16 *Str2);
using EFI_UNICODE_COLLATION_METAIMATCH = BOOLEAN(EFIAPI *)(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN CHAR16 *String,
                                                           IN CHAR16 *Pattern);
using EFI_UNICODE_COLLATION_STRLWR = VOID(EFIAPI *)(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN OUT CHAR16 *Str);
using EFI_UNICODE_COLLATION_STRUPR = VOID(EFIAPI *)(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN OUT CHAR16 *Str);
using EFI_UNICODE_COLLATION_FATTOSTR = VOID(EFIAPI *)(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN UINTN FatSize,
                                                      IN CHAR8 *Fat, OUT CHAR16 *String);
using EFI_UNICODE_COLLATION_STRTOFAT = BOOLEAN(EFIAPI *)(IN EFI_UNICODE_COLLATION_PROTOCOL *This, IN CHAR16 *String,
                                                         IN UINTN FatSize, OUT CHAR8 *Fat);

struct EFI_UNICODE_COLLATION_PROTOCOL {
  EFI_UNICODE_COLLATION_STRICOLL StriColl;
  // String comes before Pattern; the pattern may hold wildcards, and case is ignored.
  EFI_UNICODE_COLLATION_METAIMATCH MetaiMatch;
  EFI_UNICODE_COLLATION_STRLWR StrLwr;
  EFI_UNICODE_COLLATION_STRUPR StrUpr;
  EFI_UNICODE_COLLATION_FATTOSTR FatToStr;
  // TRUE means that some characters had no FAT equivalent and were replaced, so it is not a
  // success flag.
  EFI_UNICODE_COLLATION_STRTOFAT StrToFat;
  CHAR8 *SupportedLanguages;
};
// Six function pointers and one string pointer make seven slots, 56 bytes with 8-byte pointers.
static_assert(sizeof(EFI_UNICODE_COLLATION_PROTOCOL) == 7 * sizeof(VOID *));

inline constinit EFI_GUID gEfiUnicodeCollation2ProtocolGuid = {
    0xa4c751fc, 0x23ae, 0x4c3e, {0x92, 0xe9, 0x49, 0x64, 0xcf, 0x63, 0xf3, 0x49}};
// Version 1 has the same table with ISO 639-2 language codes.
inline constinit EFI_GUID gEfiUnicodeCollationProtocolGuid = {
    0x1d85cd7f, 0xf43d, 0x11d2, {0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
