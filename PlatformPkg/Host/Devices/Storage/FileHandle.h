// One open file or directory: EFI_FILE_PROTOCOL with FAT semantics (open modes and their
// refusals, directory reads as EFI_FILE_INFO records, delete refusals as warnings).
#pragma once

#include <vector>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Storage/Volume.h"
#include "Protocol/SimpleFileSystem.h"

namespace hostfw::storage {

class FileSystem;

class FileHandle {
 public:
  FileHandle(FileSystem &fileSystem, NodePath path, bool directory, bool writable);
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;

  EFI_FILE_PROTOCOL *protocol() { return &bound_.protocol; }

 private:
  static FileHandle &From(EFI_FILE_PROTOCOL *This) { return Bound::From(This); }
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                UINT64 OpenMode, UINT64 Attributes);
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position);
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN *BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI OpenEx(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                  UINT64 OpenMode, UINT64 Attributes, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI ReadEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI WriteEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  static EFI_STATUS EFIAPI FlushEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token);
  // Does a token call at once: its status goes in the token, and its event (if any) is signalled.
  template <typename Call>
  static EFI_STATUS TokenCall(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token, Call call);

  EFI_STATUS readDirectory(UINTN &bufferSize, void *buffer);
  EFI_STATUS setFileInfo(const std::vector<uint8_t> &record);
  EFI_STATUS rename(const std::u16string &newName);
  EFI_STATUS setLabel(std::u16string_view label);
  // The refusal of a change through this handle, or EFI_SUCCESS.
  EFI_STATUS changeRefusal() const;

  using Bound = BoundProtocol<EFI_FILE_PROTOCOL, FileHandle>;
  Bound bound_;
  FileSystem *fileSystem_;
  NodePath path_;
  bool directory_;
  bool writable_;
  uint64_t position_ = 0;
  std::vector<NodeInfo> listing_;  // taken when a directory read starts at position 0
};

}  // namespace hostfw::storage
