// One device whose information protocols answer from constant data: it prefers its own driver, reports an EDID
// (with a '%' in it) larger than the EDID says it is, counts more firmware images than it describes, and offers
// its media state and a type of information nobody knows.
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/AdapterInformation.h>
#include <Protocol/BusSpecificDriverOverride.h>
#include <Protocol/Edid.h>
#include <Protocol/FirmwareManagement.h>
#include <Protocol/LoadedImage.h>

// Publishes one new handle carrying five protocols whose answers come from constants in this
// image, so that a reader of device information meets fixed and partly inconsistent data. The
// entry point records its image handle, installs the protocols in a single call and hooks Unload,
// which removes the same set. Answers that the protocols return through a pointer to a buffer are
// copied to pool first, because the receiver is expected to free them. The EDID data and the
// driver handle are handed out directly.
EFI_STATUS EFIAPI DeviceInfoDriverEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constinit EFI_HANDLE gDriverImage = nullptr;
// Null until the install call creates the handle; Unload needs it to remove the protocols again.
constinit EFI_HANDLE gDevice = nullptr;

// Works as an iterator: the caller passes null to get the first driver, then passes back what it
// received to get the next. With one driver to offer, any non-null input ends the sequence.
EFI_STATUS EFIAPI GetDriver(EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL *, EFI_HANDLE *Driver) {
  if (*Driver != nullptr) {
    return EFI_NOT_FOUND;
  }
  *Driver = gDriverImage;
  return EFI_SUCCESS;
}

// A base block without extensions: a header, then "%H" where a name would be.
constexpr UINT8 EdidBlock(UINTN Index) {
  // These 11 bytes are the only ones given; indexes 11 to 127 come out as zero. That includes byte
  // 126, the EDID extension count, so the block describes itself as 128 bytes long.
  constexpr UINT8 kHeader[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, '%', 'H', 'i'};
  return Index < sizeof(kHeader) ? kHeader[Index] : UINT8(0);
}
// Wrapping the array in a structure lets MakeEdid return it by value, which a bare array does not
// allow.
struct EDID_BYTES {
  UINT8 Bytes[128];
};
constexpr EDID_BYTES MakeEdid() {
  EDID_BYTES Edid = {};
  for (UINTN Index = 0; Index < sizeof(Edid.Bytes); Index++) {
    Edid.Bytes[Index] = EdidBlock(Index);
  }
  return Edid;
}
constinit EDID_BYTES gEdid = MakeEdid();

constinit EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL gOverride = {GetDriver};
// The size claims 0x8000, or 32768 bytes, while the array behind the pointer has 128.
constinit EFI_EDID_DISCOVERED_PROTOCOL gDiscovered = {0x8000, gEdid.Bytes};
// Shares the same bytes but claims only 8, which covers the fixed EDID header pattern and nothing
// after it.
constinit EFI_EDID_ACTIVE_PROTOCOL gActive = {8, gEdid.Bytes};

// The copy belongs to whoever receives it. Nothing is copied when the allocation fails, and that
// status goes back to the caller.
EFI_STATUS CopyToPool(const VOID *Data, UINTN Size, VOID **Copy) {
  const EFI_STATUS Status = gBS->AllocatePool(EfiBootServicesData, Size, Copy);
  if (!EFI_ERROR(Status)) {
    CopyMem(*Copy, Data, Size);
  }
  return Status;
}

constexpr EFI_GUID kImageType = {0x5a1e0f31, 0x7c2d, 0x4b8e, {0x9f, 0x10, 0x3a, 0x44, 0x6b, 0x02, 0xd1, 0x7e}};
constinit CHAR16 gImageName[] = u"Boot ROM";
constinit CHAR16 gVersionName[] = u"1.2";
// The updatable attribute is listed as supported but left out of the current setting, so the image
// reads as in use and not updatable at present.
constinit EFI_FIRMWARE_IMAGE_DESCRIPTOR gImage = {1,
                                                  kImageType,
                                                  0x42,
                                                  gImageName,
                                                  0x102,
                                                  gVersionName,
                                                  0x10000,
                                                  IMAGE_ATTRIBUTE_IMAGE_UPDATABLE | IMAGE_ATTRIBUTE_IN_USE,
                                                  IMAGE_ATTRIBUTE_IN_USE,
                                                  0,
                                                  0x100,
                                                  0x102,
                                                  0,
                                                  0};

// One descriptor, though the count says five.
EFI_STATUS EFIAPI GetImageInfo(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *, UINTN *Size, EFI_FIRMWARE_IMAGE_DESCRIPTOR *Info,
                               UINT32 *Version, UINT8 *Count, UINTN *DescriptorSize, UINT32 *PackageVersion,
                               CHAR16 **PackageVersionName) {
  *Version = 3;
  *Count = 5;
  *DescriptorSize = sizeof(gImage);
  *PackageVersion = 0x1;
  // A first call with a small buffer learns the required size here, which is room for one
  // descriptor whatever the count says. The version and count outputs are already written, but the
  // package name is not allocated.
  if (*Size < sizeof(gImage)) {
    *Size = sizeof(gImage);
    return EFI_BUFFER_TOO_SMALL;
  }
  *Info = gImage;
  constexpr CHAR16 kPackage[] = u"Package One";
  // The size includes the terminator: 11 characters and a null make 12 units, or 24 bytes.
  return CopyToPool(kPackage, sizeof(kPackage), reinterpret_cast<VOID **>(PackageVersionName));
}

// Only the information query is provided; the other function pointers are null.
constinit EFI_FIRMWARE_MANAGEMENT_PROTOCOL gFirmware = {GetImageInfo, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr EFI_GUID kPrivateInfo = {0x0d1ce0f5, 0x2b6a, 0x4e71, {0x8c, 0x3d, 0x55, 0x90, 0x1e, 0xa2, 0x7b, 0x64}};

EFI_STATUS EFIAPI GetSupportedTypes(EFI_ADAPTER_INFORMATION_PROTOCOL *, EFI_GUID **Types, UINTN *Count) {
  // The second type is offered here, yet GetInformation answers EFI_UNSUPPORTED for it, so being
  // listed does not mean that data can be had.
  const EFI_GUID Offered[] = {gEfiAdapterInfoMediaStateGuid, kPrivateInfo};
  *Count = sizeof(Offered) / sizeof(Offered[0]);
  return CopyToPool(Offered, sizeof(Offered), reinterpret_cast<VOID **>(Types));
}

EFI_STATUS EFIAPI GetInformation(EFI_ADAPTER_INFORMATION_PROTOCOL *, EFI_GUID *Type, VOID **Block, UINTN *Size) {
  if (!GuidEquals(Type, &gEfiAdapterInfoMediaStateGuid)) {
    return EFI_UNSUPPORTED;
  }
  const EFI_ADAPTER_INFO_MEDIA_STATE State = {EFI_SUCCESS};
  *Size = sizeof(State);
  // State lives on the stack, so the caller gets a pool copy that outlasts this call.
  return CopyToPool(&State, sizeof(State), Block);
}

EFI_STATUS EFIAPI SetInformation(EFI_ADAPTER_INFORMATION_PROTOCOL *, EFI_GUID *, VOID *, UINTN) {
  return EFI_WRITE_PROTECTED;
}

constinit EFI_ADAPTER_INFORMATION_PROTOCOL gAdapter = {GetInformation, SetInformation, GetSupportedTypes};

EFI_STATUS EFIAPI Unload(EFI_HANDLE) {
  // The list must match the one in the entry point pair for pair, as a single mismatch makes the
  // whole removal fail.
  return gBS->UninstallMultipleProtocolInterfaces(
      gDevice, &gEfiBusSpecificDriverOverrideProtocolGuid, &gOverride, &gEfiEdidDiscoveredProtocolGuid, &gDiscovered,
      &gEfiEdidActiveProtocolGuid, &gActive, &gEfiFirmwareManagementProtocolGuid, &gFirmware,
      &gEfiAdapterInformationProtocolGuid, &gAdapter, nullptr);
}

}  // namespace

EFI_STATUS EFIAPI DeviceInfoDriverEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Set before the install because GetDriver hands out this value and can be called once the
  // protocol is visible.
  gDriverImage = ImageHandle;
  Status = gBS->InstallMultipleProtocolInterfaces(
      &gDevice, &gEfiBusSpecificDriverOverrideProtocolGuid, &gOverride, &gEfiEdidDiscoveredProtocolGuid, &gDiscovered,
      &gEfiEdidActiveProtocolGuid, &gActive, &gEfiFirmwareManagementProtocolGuid, &gFirmware,
      &gEfiAdapterInformationProtocolGuid, &gAdapter, nullptr);
  if (!EFI_ERROR(Status)) {
    Image->Unload = Unload;
  }
  return Status;
}
