/*
 * Fills an EFI_FILE_PROTOCOL with functions that act on the FakeFile they are called through and
 * log their names in its Calls. Most of them just give a fixed answer. Read and GetInfo build real
 * information records through WriteInfo, and Read steps through Entries by NextEntry, which a
 * SetPosition to 0 rewinds.
 */
#include "FakeFile.h"

#include <cstring>

#include <Guid/FileInfo.h>

namespace {

// Holds just for a pointer to the Protocol inside a FakeFile; a copy of the table kept elsewhere
// would lead to unrelated memory.
FakeFile *Self(EFI_FILE_PROTOCOL *This) {
  return reinterpret_cast<FakeFile *>(This);
}

// Each pass-through member answers a status of its own, so a test sees which one was called.
template <EFI_STATUS Answer>
EFI_STATUS EFIAPI Recorded(EFI_FILE_PROTOCOL *This, const char *Name) {
  Self(This)->Calls.push_back(Name);
  return Answer;
}

// Writes the information record for Name into Buffer when it fits.
EFI_STATUS WriteInfo(const std::u16string &Name, UINT64 Attribute, UINT64 FileSize, UINTN *BufferSize, VOID *Buffer) {
  // The fixed part plus the name with its NUL: "self" adds 10 bytes.
  const UINTN Needed = SIZE_OF_EFI_FILE_INFO + (Name.size() + 1) * sizeof(CHAR16);
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    // The caller learns the size it needs and its buffer stays untouched, so it may ask with a
    // size of 0 first and allocate afterwards.
    return EFI_BUFFER_TOO_SMALL;
  }
  auto *Info = static_cast<EFI_FILE_INFO *>(Buffer);
  std::memset(Info, 0, Needed);
  Info->Size = Needed;
  Info->FileSize = FileSize;
  Info->Attribute = Attribute;
  std::memcpy(Info->FileName, Name.c_str(), (Name.size() + 1) * sizeof(CHAR16));
  *BufferSize = Needed;
  return EFI_SUCCESS;
}

}  // namespace

// Protocol{} zeroes the table, so members not assigned below stay null and must not be called.
FakeFile::FakeFile() : Protocol{} {
  Protocol.Revision = EFI_FILE_PROTOCOL_REVISION;
  Protocol.Flush = [](EFI_FILE_PROTOCOL *This) { return Recorded<EFI_WARN_WRITE_FAILURE>(This, "Flush"); };
  Protocol.Delete = [](EFI_FILE_PROTOCOL *This) { return Recorded<EFI_WARN_DELETE_FAILURE>(This, "Delete"); };
  Protocol.Close = [](EFI_FILE_PROTOCOL *This) { return Recorded<EFI_WARN_STALE_DATA>(This, "Close"); };
  Protocol.Write = [](EFI_FILE_PROTOCOL *This, UINTN *, VOID *) { return Recorded<EFI_VOLUME_FULL>(This, "Write"); };
  Protocol.GetPosition = [](EFI_FILE_PROTOCOL *This, UINT64 *Position) {
    *Position = 42;
    return Recorded<EFI_SUCCESS>(This, "GetPosition");
  };
  Protocol.SetPosition = [](EFI_FILE_PROTOCOL *This, UINT64 Position) {
    // Other positions are logged but have no effect on what Read returns next.
    if (Position == 0) {
      Self(This)->NextEntry = 0;
    }
    return Recorded<EFI_SUCCESS>(This, "SetPosition");
  };
  Protocol.SetInfo = [](EFI_FILE_PROTOCOL *This, EFI_GUID *, UINTN, VOID *) {
    return Recorded<EFI_WRITE_PROTECTED>(This, "SetInfo");
  };
  Protocol.Read = [](EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
    FakeFile *File = Self(This);
    File->Calls.push_back("Read");
    if (!File->Directory) {
      *BufferSize = 0;
      return EFI_SUCCESS;
    }
    // The end of a directory is a success with no bytes, not an error, and further reads repeat it
    // until a rewind.
    if (File->NextEntry == File->Entries.size()) {
      *BufferSize = 0;
      return EFI_SUCCESS;
    }
    const EFI_STATUS Status = WriteInfo(File->Entries[File->NextEntry], 0, 0, BufferSize, Buffer);
    // An entry that did not fit stays current, so a retry with a larger buffer gets the same one.
    if (!EFI_ERROR(Status)) {
      File->NextEntry++;
    }
    return Status;
  };
  Protocol.GetInfo = [](EFI_FILE_PROTOCOL *This, EFI_GUID *, UINTN *BufferSize, VOID *Buffer) {
    FakeFile *File = Self(This);
    File->Calls.push_back("GetInfo");
    // Just error codes are answered here; a success or a warning in InfoStatus lets the query go
    // through.
    if (EFI_ERROR(File->InfoStatus)) {
      return File->InfoStatus;
    }
    return WriteInfo(u"self", File->Directory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE, File->FileSize, BufferSize,
                     Buffer);
  };
}
