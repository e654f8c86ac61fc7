// The configuration form's storage image and its form set, forms, questions and labels.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// Fixes the contract between the compiled forms and the code that serves them: where each value
// lies in the storage, and which numbers name the forms, questions and labels. The form package
// embeds these offsets and ids as plain numbers, so both sides must be built from the same
// definitions. The GUID names the form set and its storage, and also the variable that holds the
// device list.
inline constexpr EFI_GUID kIscsiConfigFormSetGuid = {
    0x6456ed61, 0x3579, 0x41c9, {0x8a, 0x26, 0x0a, 0x0b, 0xd6, 0x2b, 0x78, 0xfc}};

// These sizes count the terminator, so each is one more than the longest text its question
// accepts, such as 223 characters for a name.
inline constexpr UINTN ISCSI_NAME_CHARS = 224;
inline constexpr UINTN ISCSI_IP_CHARS = 16;
inline constexpr UINTN ISCSI_LUN_CHARS = 21;
inline constexpr UINTN ISCSI_CHAP_NAME_CHARS = 127;
inline constexpr UINTN ISCSI_CHAP_SECRET_CHARS = 17;
inline constexpr UINTN ISCSI_ISID_CHARS = 13;

#pragma pack(push, 1)
// Packed so that no padding moves a field away from the offset its question carries.
struct ISCSI_CONFIG_IFR_NVDATA {
  CHAR16 InitiatorName[ISCSI_NAME_CHARS];
  UINT8 Enabled;
  UINT8 InitiatorFromDhcp;
  CHAR16 LocalIp[ISCSI_IP_CHARS];
  CHAR16 SubnetMask[ISCSI_IP_CHARS];
  CHAR16 Gateway[ISCSI_IP_CHARS];
  CHAR16 TargetName[ISCSI_NAME_CHARS];
  CHAR16 TargetIp[ISCSI_IP_CHARS];
  UINT16 TargetPort;
  CHAR16 BootLun[ISCSI_LUN_CHARS];
  UINT8 TargetFromDhcp;
  UINT8 ChapType;
  CHAR16 ChapName[ISCSI_CHAP_NAME_CHARS];
  CHAR16 ChapSecret[ISCSI_CHAP_SECRET_CHARS];
  CHAR16 ReverseChapName[ISCSI_CHAP_NAME_CHARS];
  CHAR16 ReverseChapSecret[ISCSI_CHAP_SECRET_CHARS];
  CHAR16 Isid[ISCSI_ISID_CHARS];
};
#pragma pack(pop)
// TargetPort follows 448 + 2 + 3 * 32 + 448 + 32 = 1026 bytes, and Isid ends at 1648 + 26 = 1674.
static_assert(sizeof(ISCSI_CONFIG_IFR_NVDATA) == 1674 && OFFSET_OF(ISCSI_CONFIG_IFR_NVDATA, TargetPort) == 1026 &&
              OFFSET_OF(ISCSI_CONFIG_IFR_NVDATA, Isid) == 1648);

inline constexpr EFI_VARSTORE_ID ISCSI_CONFIG_VARSTORE_ID = 1;
inline constexpr EFI_FORM_ID FORMID_MAIN_FORM = 1;
inline constexpr EFI_FORM_ID FORMID_PORT_FORM = 2;
inline constexpr UINT16 LABEL_PORT_LIST = 0x1234;
inline constexpr UINT16 LABEL_END = 0xFFFF;
inline constexpr EFI_STRING_ID STR_PORT_FORM_TITLE = 7;  // set to the port's name when it is opened

// Ids must be unique within the form set. The forms give those from 0x101 to 0x10E the callback
// flag and leave it off for 1 to 5.
enum : EFI_QUESTION_ID {
  KEY_ENABLE = 1,
  KEY_TARGET_FROM_DHCP = 2,
  KEY_TARGET_PORT = 3,
  KEY_CHAP_TYPE = 4,
  KEY_BACK = 5,
  KEY_INITIATOR_NAME = 0x101,
  KEY_DHCP_ENABLE = 0x102,
  KEY_LOCAL_IP = 0x103,
  KEY_SUBNET_MASK = 0x104,
  KEY_GATE_WAY = 0x105,
  KEY_TARGET_IP = 0x106,
  KEY_CHAP_NAME = 0x107,
  KEY_CHAP_SECRET = 0x108,
  KEY_REVERSE_CHAP_NAME = 0x109,
  KEY_REVERSE_CHAP_SECRET = 0x10A,
  KEY_SAVE_CHANGES = 0x10B,
  KEY_TARGET_NAME = 0x10C,
  KEY_BOOT_LUN = 0x10D,
  KEY_CONFIG_ISID = 0x10E,
  KEY_PORT_FIRST = 0x1000,  // the port list's references, one per port in order
};

const UINT8 *IscsiConfigFormPackage();
const UINT8 *IscsiConfigStringPackage();
