// EFI_FIRMWARE_VOLUME2_PROTOCOL of the Platform Initialization specification: files and their sections.
#pragma once

#include "Uefi/UefiBaseType.h"

// Gives access to the files of a firmware volume by GUID, whole or one section at a time. A caller
// that knows the name goes straight to ReadFile or ReadSection, while one that does not lists the
// files with GetNextFile and reads them by the names it returns.
inline constinit EFI_GUID gEfiFirmwareVolume2ProtocolGuid = {
    0x220e73b6, 0x6bdb, 0x4413, {0x84, 0x05, 0xb9, 0x74, 0xb1, 0x08, 0x61, 0x9a}};

using EFI_FV_ATTRIBUTES = UINT64;
using EFI_FV_FILE_ATTRIBUTES = UINT32;
using EFI_FV_FILETYPE = UINT8;
using EFI_SECTION_TYPE = UINT8;
using EFI_FV_WRITE_POLICY = UINT32;

inline constexpr EFI_SECTION_TYPE EFI_SECTION_RAW = 0x19;

struct EFI_FV_WRITE_FILE_DATA {
  EFI_GUID *NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID *Buffer;
  // A 32-bit byte count, unlike the UINTN sizes of the read calls, so a larger length must be
  // checked before it is stored here.
  UINT32 BufferSize;
};

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_STATUS(EFIAPI *GetVolumeAttributes)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, OUT EFI_FV_ATTRIBUTES *FvAttributes);
  EFI_STATUS(EFIAPI *SetVolumeAttributes)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN OUT EFI_FV_ATTRIBUTES *FvAttributes);
  // A NULL Buffer asks for size, type and attributes only, while a NULL *Buffer has the volume
  // allocate the copy, which the caller then frees.
  EFI_STATUS(EFIAPI *ReadFile)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN CONST EFI_GUID *NameGuid, IN OUT VOID **Buffer,
   IN OUT UINTN *BufferSize, OUT EFI_FV_FILETYPE *FoundType, OUT EFI_FV_FILE_ATTRIBUTES *FileAttributes,
   OUT UINT32 *AuthenticationStatus);
  // With *Buffer NULL the volume allocates the section's copy from pool; the caller frees it.
  EFI_STATUS(EFIAPI *ReadSection)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN CONST EFI_GUID *NameGuid, IN EFI_SECTION_TYPE SectionType,
   IN UINTN SectionInstance, IN OUT VOID **Buffer, IN OUT UINTN *BufferSize, OUT UINT32 *AuthenticationStatus);
  EFI_STATUS(EFIAPI *WriteFile)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN UINT32 NumberOfFiles, IN EFI_FV_WRITE_POLICY WritePolicy,
   IN EFI_FV_WRITE_FILE_DATA *FileData);
  // Key holds the position of the search between calls: zero it to begin, then leave it untouched.
  // FileType is the filter going in, 0 for every type, and the type found coming out, so set it
  // again before each call.
  EFI_STATUS(EFIAPI *GetNextFile)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN OUT VOID *Key, IN OUT EFI_FV_FILETYPE *FileType,
   OUT EFI_GUID *NameGuid, OUT EFI_FV_FILE_ATTRIBUTES *Attributes, OUT UINTN *Size);
  // Bytes the caller must allocate for the Key of GetNextFile; it differs between volumes, so a
  // fixed buffer does not do.
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  EFI_STATUS(EFIAPI *GetInfo)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN CONST EFI_GUID *InformationType, IN OUT UINTN *BufferSize,
   OUT VOID *Buffer);
  EFI_STATUS(EFIAPI *SetInfo)
  (IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN CONST EFI_GUID *InformationType, IN UINTN BufferSize,
   IN CONST VOID *Buffer);
};
