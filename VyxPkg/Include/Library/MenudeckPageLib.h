// What the pages of the boot menu share: the configuration access of a page without storage (the front page's,
// which the boot manager page, the device manager and the file explorer answer with too), and the vendor device
// path that ties a page's package list to the handle it is published for.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>
#include <Protocol/HiiConfigAccess.h>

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
