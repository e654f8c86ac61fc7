// What the pages of the boot menu share: the configuration access of a page without storage (the front page's,
// which the boot manager page, the device manager and the file explorer answer with too), the vendor device
// path that ties a page's package list to the handle it is published for, and the listing of form sets by class.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>
#include <Protocol/HiiConfigAccess.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// EFI_INVALID_PARAMETER without Progress or Results; else Progress = Request and EFI_NOT_FOUND.
EFI_STATUS EFIAPI FrontPageExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                         OUT EFI_STRING *Progress, OUT EFI_STRING *Results);
// EFI_INVALID_PARAMETER without Configuration or Progress; else Progress = Configuration and EFI_NOT_FOUND.
EFI_STATUS EFIAPI FrontPageRouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                                       OUT EFI_STRING *Progress);

#pragma pack(push, 1)
struct HII_VENDOR_DEVICE_PATH {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)

// One hardware-vendor node with Guid, and the end.
constexpr HII_VENDOR_DEVICE_PATH HiiVendorDevicePath(const EFI_GUID &Guid) {
  return {{{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, Guid},
          {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}}};
}

// Appends to OpCodes an extended reference to every form set of the HII database whose classes name ClassGuid,
// its title and help copied into Page (Page's string Missing where one cannot be read); question ids count from
// FirstQuestion, or are all 0 when it is 0. A subtitle Blank ends the list.
VOID MenudeckAppendListedFormSets(EFI_HII_HANDLE Page, VOID *OpCodes, CONST EFI_GUID *ClassGuid, EFI_STRING_ID Missing,
                                  EFI_QUESTION_ID FirstQuestion, EFI_STRING_ID Blank);
