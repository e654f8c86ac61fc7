/*
 * Publishes an in-memory firmware volume and answers reads of its sections. The constructor
 * installs the device path and the protocol together on one handle, AddSection fills the list, and
 * ReadSection finds an entry through Find and copies it out. Both installed interfaces are memory
 * inside this object, so the destructor removes them before the members go away.
 */
#include "Devices/Firmware/FirmwareVolume.h"

#include "Core/Guid.h"
#include "Devices/DevicePaths/DevicePathBuilder.h"

#include <cstring>

namespace hostfw::firmware {
namespace {

// The volume serves sections only: its files are fixed when the machine is built.
EFI_STATUS EFIAPI GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, EFI_FV_ATTRIBUTES *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, EFI_FV_ATTRIBUTES *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, VOID **, UINTN *, EFI_FV_FILETYPE *,
                           EFI_FV_FILE_ATTRIBUTES *, UINT32 *) {
  return EFI_UNSUPPORTED;
}
// Writing is answered as a read-only volume would, while the other unserved calls report that they
// are unsupported.
EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, UINT32, EFI_FV_WRITE_POLICY,
                            EFI_FV_WRITE_FILE_DATA *) {
  return EFI_WRITE_PROTECTED;
}
EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, VOID *, EFI_FV_FILETYPE *, EFI_GUID *,
                              EFI_FV_FILE_ATTRIBUTES *, UINTN *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN, const VOID *) {
  return EFI_UNSUPPORTED;
}

}  // namespace

FirmwareVolume::FirmwareVolume(Machine &machine, const EFI_GUID &name)
    : machine_(machine), name_(name), devicePath_(devicepaths::DevicePathBuilder().firmwareVolume(name).end()) {
  protocol_.protocol = {GetVolumeAttributes,
                        SetVolumeAttributes,
                        ReadFile,
                        ReadSection,
                        WriteFile,
                        GetNextFile,
                        0,
                        nullptr,
                        GetInfo,
                        SetInfo};
  // ReadSection gets only the protocol pointer and reaches the sections through this owner, so it
  // is set before the protocol is installed.
  protocol_.owner = this;
  // The path is installed by address, not as a copy made here, so devicePath_ must not be changed
  // or resized while the volume exists.
  EFI_STATUS status = machine_.Protocols().InstallMultiple(
      &handle_,
      {{&gEfiDevicePathProtocolGuid, devicePath_.data()}, {&gEfiFirmwareVolume2ProtocolGuid, &protocol_.protocol}});
  if (EFI_ERROR(status)) {
    machine_.Fault("the firmware volume cannot be installed");
  }
}

FirmwareVolume::~FirmwareVolume() {
  // The same interface pointers are passed as at installation, since an interface is identified by
  // its address as well as its GUID.
  machine_.Protocols().UninstallMultiple(handle_, {{&gEfiDevicePathProtocolGuid, devicePath_.data()},
                                                   {&gEfiFirmwareVolume2ProtocolGuid, &protocol_.protocol}});
}

void FirmwareVolume::AddSection(const EFI_GUID &file, EFI_SECTION_TYPE type, std::vector<std::uint8_t> bytes) {
  // Growing the list can move its entries, so a pointer from Find holds only until the next
  // AddSection.
  sections_.push_back({file, type, std::move(bytes)});
}

std::vector<std::uint8_t> FirmwareVolume::FilePath(const EFI_GUID &file) const {
  // The first node is built from the same name as devicePath_, so the path begins with the
  // volume's own.
  return devicepaths::DevicePathBuilder().firmwareVolume(name_).firmwareFile(file).end();
}

const FirmwareVolume::Section *FirmwareVolume::Find(const EFI_GUID &file, EFI_SECTION_TYPE type, UINTN instance) const {
  for (const Section &section : sections_) {
    // The count drops only when file and type both match, because && stops at the first false
    // test. With sections PE32, UI, PE32 and instance 1, the first takes it to 0, the UI section
    // is passed over and the third is returned.
    if (SameGuid(section.file, file) && section.type == type && instance-- == 0) {
      return &section;
    }
  }
  return nullptr;
}

EFI_STATUS EFIAPI FirmwareVolume::ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                              EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                              UINTN *BufferSize, UINT32 *AuthenticationStatus) {
  if (This == nullptr || NameGuid == nullptr || Buffer == nullptr || BufferSize == nullptr ||
      AuthenticationStatus == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // From takes a pointer that is not const; the volume itself is only read here.
  auto &self = BoundProtocol<EFI_FIRMWARE_VOLUME2_PROTOCOL, FirmwareVolume>::From(
      const_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(This));
  const Section *section = self.Find(*NameGuid, SectionType, SectionInstance);
  if (section == nullptr) {
    return EFI_NOT_FOUND;
  }
  *AuthenticationStatus = 0;
  const UINTN size = section->bytes.size();
  EFI_STATUS status = EFI_SUCCESS;
  // BufferSize receives the full size in the end, even when fewer bytes are copied, so the caller
  // learns how much room it needs.
  UINTN copied = size;
  // A null *Buffer asks for an allocation, and the incoming *BufferSize is then not looked at.
  if (*Buffer == nullptr) {
    // The caller owns the copy and frees it to the pool.
    status = self.machine_.BootServices()->AllocatePool(EfiBootServicesData, size, Buffer);
    // On failure nothing is copied and *BufferSize keeps the caller's value.
    if (EFI_ERROR(status)) {
      return status;
    }
  } else if (*BufferSize < size) {
    // A 100-byte section read into 60 bytes copies the first 60, reports 100 and returns a
    // warning, which EFI_ERROR does not count as an error.
    copied = *BufferSize;
    status = EFI_WARN_BUFFER_TOO_SMALL;
  }
  std::memcpy(*Buffer, section->bytes.data(), copied);
  *BufferSize = size;
  return status;
}

}  // namespace hostfw::firmware
