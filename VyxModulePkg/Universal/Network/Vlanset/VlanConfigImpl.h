// The per-controller record of the VLAN configuration form, its buffer storage and the form set's layout.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>
#include <Protocol/HiiConfigAccess.h>
#include <Protocol/VlanConfig.h>

inline constexpr EFI_GUID kVlanConfigPrivateGuid = {
    0xe4f61863, 0xfe2c, 0x4b56, {0xa8, 0xf4, 0x08, 0x51, 0x9b, 0xc4, 0x39, 0xdf}};
inline constexpr EFI_GUID kVlanConfigFormSetGuid = {
    0xd79df6b0, 0xef44, 0x43bd, {0x97, 0x97, 0x43, 0xe9, 0x3b, 0xcf, 0x5f, 0xa8}};

inline constexpr UINTN MAX_VLAN_NUMBER = 100;
inline constexpr UINTN VLAN_FORM_PRIVATE_SIGNATURE = 'V' | ('C' << 8) | ('P' << 16) | ('D' << 24);

#pragma pack(push, 1)
struct VLAN_CONFIGURATION {
  UINT16 VlanId;
  UINT8 Priority;
  UINT8 VlanList[MAX_VLAN_NUMBER];
  UINT8 Pad;
};
#pragma pack(pop)
static_assert(sizeof(VLAN_CONFIGURATION) == 104);

// Varstore, forms, questions, labels and the strings the driver writes at run time.
inline constexpr EFI_VARSTORE_ID VLAN_CONFIGURATION_VARSTORE_ID = 1;
inline constexpr EFI_FORM_ID VLAN_CONFIGURATION_FORM_ID = 1;
inline constexpr EFI_FORM_ID VLAN_HEAD_FORM_ID = 2;
inline constexpr EFI_QUESTION_ID VLAN_ID_QUESTION_ID = 1;
inline constexpr EFI_QUESTION_ID PRIORITY_QUESTION_ID = 2;
inline constexpr EFI_QUESTION_ID VLAN_LIST_QUESTION_ID = 3;
inline constexpr EFI_QUESTION_ID VLAN_ADD_QUESTION_ID = 0x1000;
inline constexpr EFI_QUESTION_ID VLAN_REMOVE_QUESTION_ID = 0x2000;
inline constexpr EFI_QUESTION_ID VLAN_UPDATE_QUESTION_ID = 0x3000;
inline constexpr UINT16 LABEL_VLAN_LIST = 0x0001;
inline constexpr UINT16 LABEL_END = 0xFFFF;

enum : EFI_STRING_ID {
  STR_VLAN_LANGUAGE = 1,
  STR_VLAN_FORM_SET_TITLE,
  STR_VLAN_FORM_SET_TITLE_HELP,
  STR_VLAN_FORM_TITLE,
  STR_VLAN_FORM_HELP,
  STR_VLAN_ENTER_CONFIGURATION,
  STR_VLAN_ENTER_CONFIGURATION_HELP,
  STR_VLAN_CREATE_VLAN,
  STR_VLAN_VID_PROMPT,
  STR_VLAN_VID_HELP,
  STR_VLAN_PRIORITY_PROMPT,
  STR_VLAN_PRIORITY_HELP,
  STR_VLAN_ADD_VLAN,
  STR_VLAN_ADD_VLAN_HELP,
  STR_VLAN_NULL,
  STR_VLAN_VLAN_LIST,
  STR_VLAN_VLAN_LIST_HELP,
  STR_VLAN_REMOVE_VLAN,
  STR_VLAN_REMOVE_VLAN_HELP,
  STR_VLAN_ID_INVALID,
  STR_VLAN_TOO_MANY,
  STR_VLAN_NOT_SET,
};

struct VLAN_FORM_PRIVATE {
  UINTN Signature;
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
  EFI_HII_HANDLE HiiHandle;
  EFI_HANDLE DriverHandle;
  EFI_DEVICE_PATH_PROTOCOL *ChildDevicePath;
  EFI_HANDLE ControllerHandle;
  EFI_HANDLE ImageHandle;
  EFI_DEVICE_PATH_PROTOCOL *ParentDevicePath;
  EFI_VLAN_CONFIG_PROTOCOL *VlanConfig;
  CHAR16 *MacString;
  UINT16 NumberOfVlan;
  UINT16 VlanId[MAX_VLAN_NUMBER];
};

// The form's configuration access members, the template's contents.
EFI_STATUS EFIAPI VlanExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                    OUT EFI_STRING *Progress, OUT EFI_STRING *Results);
EFI_STATUS EFIAPI VlanRouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                                  OUT EFI_STRING *Progress);
EFI_STATUS EFIAPI VlanCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN EFI_BROWSER_ACTION Action,
                               IN EFI_QUESTION_ID QuestionId, IN UINT8 Type, IN EFI_IFR_TYPE_VALUE *Value,
                               OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest);

// Rebuilds the form's list of VLANs from what the VLAN configuration protocol reports.
VOID VlanRefreshList(IN VLAN_FORM_PRIVATE *PrivateData);

// "  VLAN ID:" with the id right-aligned in four, ", Priority:" and the priority, into Buffer.
VOID VlanListEntryText(IN UINT16 VlanId, IN UINT8 Priority, OUT CHAR16 (&Buffer)[32]);

// The package blobs of the form set.
const UINT8 *VlanConfigStrings();
const UINT8 *VlanConfigForms();
