// One open file or directory of a FatFileSystem: EFI_FILE_PROTOCOL with FAT semantics (open modes and
// their refusals, directory reads as EFI_FILE_INFO records, delete refusals as warnings, rename and move
// through SetInfo).
#pragma once

#include <Guid/FileInfo.h>
#include <Protocol/SimpleFileSystem.h>

#include "FatFile/FatNodePath.h"

namespace FatCore {

class FatFileSystem;

class FatFile {
 public:
  FatFile(FatFileSystem &fileSystem, bool directory, bool writable);
  FatFile(const FatFile &) = delete;
  FatFile &operator=(const FatFile &) = delete;
  // Constructs in pool memory the file system gave.
  static void *operator new(UINTN, void *at) noexcept { return at; }

  EFI_FILE_PROTOCOL *protocol() { return &bound_.protocol; }
  FatNodePath &path() { return path_; }

 private:
  static FatFile &From(EFI_FILE_PROTOCOL *This) { return *reinterpret_cast<Bound *>(This)->owner; }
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

  EFI_STATUS open(FatName name, UINT64 openMode, UINT64 attributes, EFI_FILE_PROTOCOL *&opened);
  EFI_STATUS readDirectory(UINTN &bufferSize, VOID *buffer);
  EFI_STATUS setFileInfo(const EFI_FILE_INFO &info, FatName newName);
  EFI_STATUS rename(FatName newName);
  // The refusal of a change through this handle, or EFI_SUCCESS.
  EFI_STATUS changeRefusal() const;
  FatVolume &volume() const;
  // The node's entry and what it says; EFI_DEVICE_ERROR when it cannot be read.
  EFI_STATUS stat(DirEntry &entry, FatInfo &info) const;

  struct Bound {
    EFI_FILE_PROTOCOL protocol;
    FatFile *owner;
  };
  Bound bound_;
  FatFileSystem *fileSystem_;
  FatNodePath path_;
  bool directory_;
  bool writable_;
  UINT64 position_ = 0;
  FatArray<DirEntry> listing_;  // taken when a directory read starts at position 0, "." and ".." first
  // The file system's list of open files.
  FatFile *previous_ = nullptr;
  FatFile *next_ = nullptr;
  friend class FatFileSystem;
};

}  // namespace FatCore
