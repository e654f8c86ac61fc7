// The extension op-codes (EFI_IFR_GUID_OP) forms carry beyond UEFI's: labels marking places rebuilt at run
// time, banner lines and the class of a form set. The extension kind is the byte after the GUID.
#pragma once

#include "Uefi/UefiInternalFormRepresentation.h"

inline constinit EFI_GUID gIfrExtensionGuid = {
    0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

// The form set the boot menu shows first; its forms get the banner layout and no key-help frame.
inline constinit EFI_GUID gFrontPageFormSetGuid = {
    0x9e0c30bc, 0x3f06, 0x4ba6, {0x82, 0x88, 0x09, 0x17, 0x9b, 0x85, 0x5d, 0xbe}};

inline constexpr UINT8 IFR_EXTEND_OP_LABEL = 0x00;
inline constexpr UINT8 IFR_EXTEND_OP_BANNER = 0x01;
inline constexpr UINT8 IFR_EXTEND_OP_CLASS = 0x04;
inline constexpr UINT8 IFR_EXTEND_OP_SUBCLASS = 0x05;

inline constexpr UINT16 IFR_CLASS_SETUP = 0x0001;
inline constexpr UINT16 IFR_CLASS_FRONT_PAGE = 0x0002;

inline constexpr UINTN IFR_BANNER_LINES = 6;
inline constexpr UINT8 IFR_BANNER_ALIGN_LEFT = 0;
inline constexpr UINT8 IFR_BANNER_ALIGN_CENTER = 1;
inline constexpr UINT8 IFR_BANNER_ALIGN_RIGHT = 2;

#pragma pack(push, 1)
struct IFR_EXTENSION_LABEL {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  UINT16 Number;
};
static_assert(sizeof(IFR_EXTENSION_LABEL) == 21);

struct IFR_EXTENSION_BANNER {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  EFI_STRING_ID Title;
  UINT16 LineNumber;  // below IFR_BANNER_LINES
  UINT8 Alignment;    // IFR_BANNER_ALIGN_*
};
static_assert(sizeof(IFR_EXTENSION_BANNER) == 24);

struct IFR_EXTENSION_CLASS {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  UINT8 ExtendOpCode;
  UINT16 Class;
};
static_assert(sizeof(IFR_EXTENSION_CLASS) == 21);
#pragma pack(pop)
