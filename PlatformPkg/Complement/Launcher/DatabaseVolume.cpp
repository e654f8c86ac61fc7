/*
 * Presents a memory buffer as a read-only firmware volume holding a single file.
 * InstallDatabaseVolume fills a DATABASE_VOLUME and publishes its protocol and device path on a
 * new handle. Callers then reach the file through GetNextFile, or by name through ReadFile and
 * ReadSection, which both hand the same bytes to CopyOut. The protocol functions recover the
 * volume from the protocol pointer they are given, and nothing changes in it after installation.
 */
#include "DatabaseVolume.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/FirmwareVolume2.h>

namespace {

constexpr EFI_FV_FILETYPE RawFileType = 0x01;
// The volume's own name in device paths.
constinit EFI_GUID mVolumeName = {0x7e3c51a0, 0x2d94, 0x4b6f, {0x9c, 0x1e, 0x58, 0xa2, 0x07, 0xd3, 0x6b, 0x41}};

// One pool block holds all that the handle's interfaces point at, so it must outlive them.
// Protocol has to stay the first member because VolumeOf casts its address to the whole structure.
struct DATABASE_VOLUME {
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol;
  EFI_GUID File;
  VOID *Section;
  UINTN SectionSize;
  // The end node must directly follow the volume node, since device path code walks from one node
  // to the next by length.
  struct {
    MEDIA_FW_VOL_DEVICE_PATH Volume;
    EFI_DEVICE_PATH_PROTOCOL End;
  } Path;
};

DATABASE_VOLUME *VolumeOf(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
  return reinterpret_cast<DATABASE_VOLUME *>(const_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(This));
}

// Copies the section into *Buffer, allocating it when NULL; a short buffer gets what fits.
EFI_STATUS CopyOut(const DATABASE_VOLUME *Volume, VOID **Buffer, UINTN *BufferSize) {
  // With a section of 10 bytes and a caller's buffer of 4, 4 bytes are copied, *BufferSize becomes
  // 10 and the status is EFI_WARN_BUFFER_TOO_SMALL. That is a warning, so EFI_ERROR does not catch
  // it.
  UINTN Copied = Volume->SectionSize;
  EFI_STATUS Status = EFI_SUCCESS;
  if (*Buffer == nullptr) {
    *Buffer = PoolAlloc(Volume->SectionSize);
    if (*Buffer == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  } else if (*BufferSize < Volume->SectionSize) {
    Copied = *BufferSize;
    Status = EFI_WARN_BUFFER_TOO_SMALL;
  }
  CopyMem(*Buffer, Volume->Section, Copied);
  *BufferSize = Volume->SectionSize;
  return Status;
}

EFI_STATUS EFIAPI GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, EFI_FV_ATTRIBUTES *Attributes) {
  if (Attributes == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Attributes = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, EFI_FV_ATTRIBUTES *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *Name, VOID **Buffer,
                           UINTN *BufferSize, EFI_FV_FILETYPE *Type, EFI_FV_FILE_ATTRIBUTES *Attributes,
                           UINT32 *Authentication) {
  const DATABASE_VOLUME *Volume = VolumeOf(This);
  if (Name == nullptr || BufferSize == nullptr || Type == nullptr || Attributes == nullptr ||
      Authentication == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The outputs are written only once the name matches.
  if (!GuidEquals(Name, &Volume->File)) {
    return EFI_NOT_FOUND;
  }
  *Type = RawFileType;
  *Attributes = 0;
  *Authentication = 0;
  // A null Buffer asks for the size and type only; a Buffer pointing at a null pointer asks
  // CopyOut to allocate.
  if (Buffer == nullptr) {
    *BufferSize = Volume->SectionSize;
    return EFI_SUCCESS;
  }
  return CopyOut(Volume, Buffer, BufferSize);
}

EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *Name,
                              EFI_SECTION_TYPE SectionType, UINTN Instance, VOID **Buffer, UINTN *BufferSize,
                              UINT32 *Authentication) {
  const DATABASE_VOLUME *Volume = VolumeOf(This);
  if (Name == nullptr || Buffer == nullptr || BufferSize == nullptr || Authentication == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // There is one raw section, so instance 0 is the only one that exists.
  if (!GuidEquals(Name, &Volume->File) || SectionType != EFI_SECTION_RAW || Instance != 0) {
    return EFI_NOT_FOUND;
  }
  *Authentication = 0;
  return CopyOut(Volume, Buffer, BufferSize);
}

EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, UINT32, EFI_FV_WRITE_POLICY,
                            EFI_FV_WRITE_FILE_DATA *) {
  return EFI_WRITE_PROTECTED;
}

// The key is a UINTN: 0 before the one file, 1 after it.
EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *Key, EFI_FV_FILETYPE *Type,
                              EFI_GUID *Name, EFI_FV_FILE_ATTRIBUTES *Attributes, UINTN *Size) {
  const DATABASE_VOLUME *Volume = VolumeOf(This);
  if (Key == nullptr || Type == nullptr || Name == nullptr || Attributes == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *Position = static_cast<UINTN *>(Key);
  // A type of 0 on input matches any file. With key 0 and type 0 the first call returns the file
  // and sets the key to 1; the second ends the search with EFI_NOT_FOUND.
  if (*Position != 0 || (*Type != 0 && *Type != RawFileType)) {
    return EFI_NOT_FOUND;
  }
  *Position = 1;
  *Type = RawFileType;
  *Name = Volume->File;
  *Attributes = 0;
  *Size = Volume->SectionSize;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *, const EFI_GUID *, UINTN, const VOID *) {
  return EFI_UNSUPPORTED;
}

}  // namespace

EFI_STATUS InstallDatabaseVolume(IN CONST EFI_GUID *File, IN VOID *Section, IN UINTN SectionSize,
                                 OUT EFI_HANDLE *Handle, OUT EFI_DEVICE_PATH_PROTOCOL **FilePath) {
  auto *Volume = static_cast<DATABASE_VOLUME *>(PoolAllocZero(sizeof(DATABASE_VOLUME)));
  if (Volume == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The sizeof(UINTN) entry is the key size: callers allocate that many zeroed bytes for
  // GetNextFile. The null after it says that the volume has no parent.
  Volume->Protocol = {GetVolumeAttributes, SetVolumeAttributes, ReadFile, ReadSection, WriteFile,
                      GetNextFile,         sizeof(UINTN),       nullptr,  GetInfo,     SetInfo};
  Volume->File = *File;
  // The buffer is kept by pointer, not copied, so it must not be freed while the volume is
  // installed.
  Volume->Section = Section;
  Volume->SectionSize = SectionSize;
  // The name is the same for each volume, so a second one would repeat the device path of the
  // first, which InstallMultipleProtocolInterfaces refuses.
  Volume->Path.Volume = {{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, {sizeof(MEDIA_FW_VOL_DEVICE_PATH), 0}}, mVolumeName};
  DevicePathSetEnd(&Volume->Path.End);
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH FileNode{
      {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, {sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH), 0}}, *File};
  *FilePath = AppendDeviceNode(&Volume->Path.Volume.Header, &FileNode.Header);
  *Handle = nullptr;
  EFI_STATUS Status = *FilePath == nullptr ? EFI_OUT_OF_RESOURCES
                                           : gBS->InstallMultipleProtocolInterfaces(
                                                 Handle, &gEfiDevicePathProtocolGuid, &Volume->Path,
                                                 &gEfiFirmwareVolume2ProtocolGuid, &Volume->Protocol, nullptr);
  // On failure the path and the volume are freed, but Section stays the caller's to free.
  if (EFI_ERROR(Status)) {
    if (*FilePath != nullptr) {
      PoolFree(*FilePath);
      *FilePath = nullptr;
    }
    PoolFree(Volume);
  }
  return Status;
}
