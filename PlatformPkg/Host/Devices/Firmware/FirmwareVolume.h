// A firmware volume held in memory: files named by GUID, each with its sections, served through
// EFI_FIRMWARE_VOLUME2_PROTOCOL on a handle that carries the volume's device path. Drivers loaded from one
// of its files find their own file through their loaded image's device handle.
#pragma once

#include "Core/Machine.h"

#include <Protocol/FirmwareVolume2.h>

#include <cstdint>
#include <vector>

#include "Devices/Common/BoundProtocol.h"

namespace hostfw::firmware {

class FirmwareVolume {
 public:
  FirmwareVolume(Machine &machine, const EFI_GUID &name);
  ~FirmwareVolume();
  FirmwareVolume(const FirmwareVolume &) = delete;
  FirmwareVolume &operator=(const FirmwareVolume &) = delete;

  // Sections of one type in one file are numbered in the order they are added.
  void AddSection(const EFI_GUID &file, EFI_SECTION_TYPE type, std::vector<std::uint8_t> bytes);

  EFI_HANDLE Handle() const { return handle_; }
  // The volume's node, the file's node and the end: the path LoadImage takes for a file of this volume.
  std::vector<std::uint8_t> FilePath(const EFI_GUID &file) const;

 private:
  struct Section {
    EFI_GUID file;
    EFI_SECTION_TYPE type;
    std::vector<std::uint8_t> bytes;
  };

  static EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *NameGuid,
                                       EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID **Buffer,
                                       UINTN *BufferSize, UINT32 *AuthenticationStatus);
  const Section *Find(const EFI_GUID &file, EFI_SECTION_TYPE type, UINTN instance) const;

  Machine &machine_;
  EFI_GUID name_;
  std::vector<std::uint8_t> devicePath_;
  BoundProtocol<EFI_FIRMWARE_VOLUME2_PROTOCOL, FirmwareVolume> protocol_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<Section> sections_;
};

}  // namespace hostfw::firmware
