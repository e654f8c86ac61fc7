// Members that several of the shell's file objects share: the answers for what makes no sense on them.
#pragma once

#include <Protocol/SimpleFileSystem.h>

namespace ShellFileMember {

EFI_STATUS EFIAPI NotFoundOpen(IN EFI_FILE_PROTOCOL *, OUT EFI_FILE_PROTOCOL **, IN CHAR16 *, IN UINT64, IN UINT64);
EFI_STATUS EFIAPI Succeed(IN EFI_FILE_PROTOCOL *);
EFI_STATUS EFIAPI UnsupportedIo(IN EFI_FILE_PROTOCOL *, IN OUT UINTN *, IN OUT VOID *);
EFI_STATUS EFIAPI UnsupportedGetPosition(IN EFI_FILE_PROTOCOL *, OUT UINT64 *);
EFI_STATUS EFIAPI UnsupportedSetPosition(IN EFI_FILE_PROTOCOL *, IN UINT64);
EFI_STATUS EFIAPI UnsupportedGetInfo(IN EFI_FILE_PROTOCOL *, IN EFI_GUID *, IN OUT UINTN *, IN OUT VOID *);
EFI_STATUS EFIAPI UnsupportedSetInfo(IN EFI_FILE_PROTOCOL *, IN EFI_GUID *, IN UINTN, IN VOID *);

// A table whose every member answers as a shell stream does, with the given Read and Write.
constexpr EFI_FILE_PROTOCOL StreamTable(EFI_FILE_READ Read, EFI_FILE_WRITE Write) {
  EFI_FILE_PROTOCOL Table = {};
  Table.Revision = EFI_FILE_PROTOCOL_REVISION;
  Table.Open = NotFoundOpen;
  Table.Close = Succeed;
  Table.Delete = Succeed;
  Table.Read = Read;
  Table.Write = Write;
  Table.GetPosition = UnsupportedGetPosition;
  Table.SetPosition = UnsupportedSetPosition;
  Table.GetInfo = UnsupportedGetInfo;
  Table.SetInfo = UnsupportedSetInfo;
  Table.Flush = Succeed;
  return Table;
}

}  // namespace ShellFileMember
