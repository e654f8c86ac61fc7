// An EFI_FILE_PROTOCOL over a file or a directory held in memory, recording which members were called.
#pragma once

#include <string>
#include <vector>

#include <Uefi.h>
#include <Protocol/SimpleFileSystem.h>

struct FakeFile {
  EFI_FILE_PROTOCOL Protocol;  // first, so that the protocol pointer is the fake's
  bool Directory = false;
  UINT64 FileSize = 0;
  std::vector<std::u16string> Entries;  // a directory's entries, read one per Read
  size_t NextEntry = 0;
  EFI_STATUS InfoStatus = EFI_SUCCESS;  // what GetInfo answers to its size query, when not a success
  std::vector<std::string> Calls;

  FakeFile();
  EFI_FILE_PROTOCOL *Handle() { return &Protocol; }
};
