// EFI_FIRMWARE_MANAGEMENT_PROTOCOL: the firmware images of a device and their versions.
#pragma once

#include "Uefi/UefiBaseType.h"

// One image's record; descriptor versions 1 and 2 end after Compatibilities (88 bytes) and
// LowestSupportedImageVersion (96 bytes), version 3 after HardwareInstance (112 bytes).
struct EFI_FIRMWARE_IMAGE_DESCRIPTOR {
  // Counts from 1, and is the number that GetImage, SetImage and CheckImage take to pick the
  // image.
  UINT8 ImageIndex;
  EFI_GUID ImageTypeId;
  UINT64 ImageId;
  CHAR16 *ImageIdName;
  UINT32 Version;
  CHAR16 *VersionName;
  // Size in bytes of the image, not of this record. Records are stepped by the DescriptorSize that
  // GetImageInfo returns: a version 1 array has its second record at byte 88, where sizeof would
  // lead to 112.
  UINTN Size;
  UINT64 AttributesSupported;
  // A bit here means something only when the same bit is set in AttributesSupported; a clear bit
  // there means the attribute is unknown, not off.
  UINT64 AttributesSetting;
  UINT64 Compatibilities;
  // Present from descriptor version 2 on, so check DescriptorVersion first; in a version 1 array
  // these bytes already belong to the next record.
  UINT32 LowestSupportedImageVersion;
  UINT32 LastAttemptVersion;
  // Sits at offset 96 and is followed by 4 bytes of padding, which puts HardwareInstance at 104
  // and the end at 112. This field, LastAttemptVersion and HardwareInstance need descriptor
  // version 3.
  UINT32 LastAttemptStatus;
  UINT64 HardwareInstance;
};

// Single bits for both attribute fields of the descriptor. Supported 0x5 with setting 0x1 reads as
// updatable, with authentication known to the device but not required.
inline constexpr UINT64 IMAGE_ATTRIBUTE_IMAGE_UPDATABLE = 0x1;
inline constexpr UINT64 IMAGE_ATTRIBUTE_RESET_REQUIRED = 0x2;
inline constexpr UINT64 IMAGE_ATTRIBUTE_AUTHENTICATION_REQUIRED = 0x4;
inline constexpr UINT64 IMAGE_ATTRIBUTE_IN_USE = 0x8;
inline constexpr UINT64 IMAGE_ATTRIBUTE_UEFI_IMAGE = 0x10;

struct EFI_FIRMWARE_MANAGEMENT_PROTOCOL;

// EFI_BUFFER_TOO_SMALL with the size needed in *ImageInfoSize when the buffer is smaller.
using EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GET_IMAGE_INFO = EFI_STATUS(EFIAPI *)(
    IN EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, IN OUT UINTN *ImageInfoSize,
    IN OUT EFI_FIRMWARE_IMAGE_DESCRIPTOR *ImageInfo, OUT UINT32 *DescriptorVersion, OUT UINT8 *DescriptorCount,
    OUT UINTN *DescriptorSize, OUT UINT32 *PackageVersion, OUT CHAR16 **PackageVersionName);
using EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GET_IMAGE = EFI_STATUS(EFIAPI *)(IN EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This,
                                                                        IN UINT8 ImageIndex, OUT VOID *Image,
                                                                        IN OUT UINTN *ImageSize);
using EFI_FIRMWARE_MANAGEMENT_UPDATE_IMAGE_PROGRESS = EFI_STATUS(EFIAPI *)(IN UINTN Completion);
using EFI_FIRMWARE_MANAGEMENT_PROTOCOL_SET_IMAGE = EFI_STATUS(EFIAPI *)(
    IN EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, IN UINT8 ImageIndex, IN CONST VOID *Image, IN UINTN ImageSize,
    IN CONST VOID *VendorCode, IN EFI_FIRMWARE_MANAGEMENT_UPDATE_IMAGE_PROGRESS Progress, OUT CHAR16 **AbortReason);
using EFI_FIRMWARE_MANAGEMENT_PROTOCOL_CHECK_IMAGE = EFI_STATUS(EFIAPI *)(IN EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This,
                                                                          IN UINT8 ImageIndex, IN CONST VOID *Image,
                                                                          IN UINTN ImageSize,
                                                                          OUT UINT32 *ImageUpdatable);
using EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GET_PACKAGE_INFO = EFI_STATUS(EFIAPI *)(
    IN EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, OUT UINT32 *PackageVersion, OUT CHAR16 **PackageVersionName,
    OUT UINT32 *PackageVersionNameMaxLen, OUT UINT64 *AttributesSupported, OUT UINT64 *AttributesSetting);
using EFI_FIRMWARE_MANAGEMENT_PROTOCOL_SET_PACKAGE_INFO =
    EFI_STATUS(EFIAPI *)(IN EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, IN CONST VOID *Image, IN UINTN ImageSize,
                         IN CONST VOID *VendorCode, IN UINT32 PackageVersion, IN CONST CHAR16 *PackageVersionName);

struct EFI_FIRMWARE_MANAGEMENT_PROTOCOL {
  // Called first with a size of zero to learn the room needed, then again with a buffer of that
  // size. The package version name is a separate allocation that the caller frees.
  EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GET_IMAGE_INFO GetImageInfo;
  EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GET_IMAGE GetImage;
  // Writes to the device, so power must hold until it returns. Progress may be NULL; otherwise it
  // is called with a percentage. An AbortReason that comes back is freed by the caller.
  EFI_FIRMWARE_MANAGEMENT_PROTOCOL_SET_IMAGE SetImage;
  // Tests an image without writing it, so a caller can turn down an unfit one before SetImage. The
  // verdict is in ImageUpdatable, and a successful status alone does not mean that the image fits.
  EFI_FIRMWARE_MANAGEMENT_PROTOCOL_CHECK_IMAGE CheckImage;
  EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GET_PACKAGE_INFO GetPackageInfo;
  EFI_FIRMWARE_MANAGEMENT_PROTOCOL_SET_PACKAGE_INFO SetPackageInfo;
};

inline constinit EFI_GUID gEfiFirmwareManagementProtocolGuid = {
    0x86c77a67, 0x0b97, 0x4633, {0xa1, 0x87, 0x49, 0x10, 0x4d, 0x06, 0x68, 0x5c}};
