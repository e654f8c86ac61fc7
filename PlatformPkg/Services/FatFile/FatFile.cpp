/*
 * Serves the calls of an EFI file protocol handle from a FatVolume. The static entry points check
 * their arguments, find the object behind the protocol pointer, and work on the volume through the
 * handle's path. No directory entry is kept between calls: a file's size and attributes are looked
 * up again when needed, so changes made through other handles are seen. position_ is a byte offset
 * in a file, but an index into listing_ in a directory. The token calls run the plain ones to
 * completion before they return.
 */
#include "FatFile/FatFile.h"

#include <Guid/FileInfo.h>

#include "Fat/FatNames.h"
#include "FatFile/FatFileSystem.h"
#include "FatFile/FatInfoRecords.h"

namespace FatCore {

namespace {

// SetPosition() takes this value as a request for the current end of the file, not as an offset.
constexpr UINT64 kEndOfFile = ~UINT64(0);

// The three combinations UEFI allows: write needs read, and create needs both. Create alone or
// write alone is refused.
bool ValidOpenMode(UINT64 mode) {
  return mode == EFI_FILE_MODE_READ || mode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) ||
         mode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
}

// Measures the string without copying it, so the result points into the caller's text and lasts
// only as long as that does.
FatName Terminated(const CHAR16 *text) {
  UINTN length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return {text, length};
}

// The entry a listing shows for "." or "..": the directory's own, under that name.
DirEntry DotEntry(const DirEntry &of, UINTN dots) {
  // The copy keeps the directory's raw entry, so its times and attributes show under the new name.
  // Both characters are set, but nameLength decides how many count: 1 gives ".", 2 gives "..".
  DirEntry entry = of;
  entry.name[0] = entry.name[1] = u'.';
  entry.nameLength = dots;
  return entry;
}

}  // namespace

// bound_ puts the protocol first and the object's address after it, which lets From() cast the
// protocol pointer back to Bound and reach the owner. The token calls are filled in under either
// revision; TokenCall() refuses them without boot services.
FatFile::FatFile(FatFileSystem &fileSystem, bool directory, bool writable)
    : bound_{{fileSystem.bootServices() != nullptr ? EFI_FILE_PROTOCOL_REVISION2 : EFI_FILE_PROTOCOL_REVISION, Open,
              Close, Delete, Read, Write, GetPosition, SetPosition, GetInfo, SetInfo, Flush, OpenEx, ReadEx, WriteEx,
              FlushEx},
             this},
      fileSystem_(&fileSystem),
      path_(fileSystem.platform()),
      directory_(directory),
      writable_(writable) {}

FatVolume &FatFile::volume() const {
  return fileSystem_->volume();
}

// Any failure becomes EFI_DEVICE_ERROR, including a path that no longer leads to a node because it
// was removed or renamed elsewhere.
EFI_STATUS FatFile::stat(DirEntry &entry, FatInfo &info) const {
  return EFI_ERROR(volume().stat(path_.view(), entry, info)) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

// The volume is asked first, so a read-only volume answers EFI_WRITE_PROTECTED even for a handle
// opened without write.
EFI_STATUS FatFile::changeRefusal() const {
  if (volume().readOnly()) {
    return EFI_WRITE_PROTECTED;
  }
  return writable_ ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI FatFile::Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                UINT64 OpenMode, UINT64 Attributes) {
  if (This == nullptr || NewHandle == nullptr || FileName == nullptr || !ValidOpenMode(OpenMode) ||
      (Attributes & ~EFI_FILE_VALID_ATTR) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return From(This).open(Terminated(FileName), OpenMode, Attributes, *NewHandle);
}

EFI_STATUS FatFile::open(FatName name, UINT64 openMode, UINT64 attributes, EFI_FILE_PROTOCOL *&opened) {
  bool write = (openMode & EFI_FILE_MODE_WRITE) != 0;
  if (write && volume().readOnly()) {
    return EFI_WRITE_PROTECTED;
  }
  // A name that starts with a backslash is let through from a file's handle too; an empty or
  // relative one is not.
  if (!directory_ && (name.length == 0 || name.chars[0] != u'\\')) {
    return EFI_NOT_FOUND;  // only a directory has names below it
  }
  FatNodePath target(fileSystem_->platform());
  bool exists = false;
  FatName missing{};
  // If the node does not exist, target ends at the directory that would hold it and missing is the
  // name to create there.
  if (EFI_STATUS status = ResolvePath(volume(), path_, name, target, exists, missing); EFI_ERROR(status)) {
    return status;
  }
  if (!exists) {
    if ((openMode & EFI_FILE_MODE_CREATE) == 0) {
      return EFI_NOT_FOUND;
    }
    if (!ValidName(missing)) {
      return EFI_INVALID_PARAMETER;
    }
    bool directory = (attributes & EFI_FILE_DIRECTORY) != 0;
    // A new file is marked for archiving, as FAT does for every file written.
    UINT64 kept = (attributes & ~EFI_FILE_DIRECTORY) | (directory ? 0 : EFI_FILE_ARCHIVE);
    if (EFI_STATUS status = volume().create(target.view(), missing, directory, kept); EFI_ERROR(status)) {
      return status;
    }
    // Until now target named the parent directory; adding the name makes it the new node's path
    // for the lookup and the handle below. If this fails, the node stays on the volume.
    if (!target.push(missing)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  DirEntry entry;
  FatInfo info{};
  if (EFI_STATUS status = volume().stat(target.view(), entry, info); EFI_ERROR(status)) {
    return status;
  }
  // A node created by this very call is exempt, so a caller can create a file with the read-only
  // attribute and still get its handle.
  if (exists && write && (info.attributes & EFI_FILE_READ_ONLY) != 0) {
    return EFI_ACCESS_DENIED;
  }
  // The kind of handle follows the entry found on the volume, not the directory bit in the
  // caller's attributes, which matters only on creation.
  FatFile *file = fileSystem_->openFile(target, info.directory, write);
  if (file == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  opened = file->protocol();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFile::Close(EFI_FILE_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  self.fileSystem_->closeFile(self);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFile::Delete(EFI_FILE_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  // Stays true for a file. A directory that cannot be listed counts as not empty, so it is not
  // removed.
  bool empty = true;
  if (self.directory_) {
    FatArray<DirEntry> entries;
    empty = !EFI_ERROR(self.volume().list(self.path_.view(), entries)) && entries.empty();
  }
  DirEntry entry;
  FatInfo info{};
  bool deleted = false;
  // A read-only file stays, whoever asks: the attribute is the user's refusal.
  if (!EFI_ERROR(self.changeRefusal()) && !self.path_.root() && empty && !EFI_ERROR(self.stat(entry, info)) &&
      (info.attributes & EFI_FILE_READ_ONLY) == 0) {
    deleted = !EFI_ERROR(self.volume().remove(self.path_.view()));
  }
  self.fileSystem_->closeFile(self);  // the handle is closed whatever the outcome
  // This is a warning, so EFI_ERROR() is false for it; callers must compare with EFI_SUCCESS to
  // learn that the node is still there.
  return deleted ? EFI_SUCCESS : EFI_WARN_DELETE_FAILURE;
}

EFI_STATUS FatFile::readDirectory(UINTN &bufferSize, VOID *buffer) {
  // Position 0 takes a fresh snapshot, and later reads walk it, so files created or deleted
  // meanwhile neither shift nor repeat entries.
  if (position_ == 0) {
    listing_.clear();
    FatArray<DirEntry> entries;
    if (EFI_STATUS status = volume().list(path_.view(), entries); EFI_ERROR(status)) {
      return status == EFI_VOLUME_CORRUPTED ? status : EFI_DEVICE_ERROR;
    }
    if (!path_.root()) {
      // FAT keeps "." and ".." in every directory but the root.
      DirEntry self;
      DirEntry parent;
      FatInfo info{};
      // parent() subtracts one from the count of names, which is why the root must be excluded
      // first.
      if (EFI_ERROR(stat(self, info)) || EFI_ERROR(volume().stat(path_.view().parent(), parent, info)) ||
          !listing_.append(fileSystem_->platform(), DotEntry(self, 1)) ||
          !listing_.append(fileSystem_->platform(), DotEntry(parent, 2))) {
        return EFI_DEVICE_ERROR;
      }
    }
    // Sorting stops here, which keeps "." and ".." in front: 2 below the root, 0 in the root
    // itself.
    UINTN sortedFrom = listing_.count();
    for (const DirEntry &entry : entries) {
      if (!listing_.append(fileSystem_->platform(), entry)) {
        return EFI_OUT_OF_RESOURCES;
      }
      // Insertion keeps the listing in the order of names without case, as a person reads it.
      for (UINTN at = listing_.count() - 1;
           at > sortedFrom && CompareNames(listing_[at].asName(), listing_[at - 1].asName()) < 0; --at) {
        // With A and C in place, B is appended last, swaps once with C, and stops at A. Equal
        // names do not swap.
        DirEntry moved = listing_[at];
        listing_[at] = listing_[at - 1];
        listing_[at - 1] = moved;
      }
    }
  }
  // The end of a directory is success with a size of 0, and stays so until the position is reset.
  if (position_ >= listing_.count()) {
    bufferSize = 0;
    return EFI_SUCCESS;
  }
  const DirEntry &entry = listing_[UINTN(position_)];
  FatInfo info = FatVolume::InfoOf(entry.raw);
  if (entry.raw[0] == 0) {
    info.directory = true;  // the root, as the parent of a directory below it
  }
  EFI_STATUS status = CopyFileInfo(info, entry.asName(), volume().allocationUnit(), bufferSize, buffer);
  // On failure the position stays, so a caller whose buffer was too small gets the same entry when
  // it tries again.
  if (!EFI_ERROR(status)) {
    ++position_;
  }
  return status;
}

EFI_STATUS EFIAPI FatFile::Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  if (This == nullptr || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  if (self.directory_) {
    return self.readDirectory(*BufferSize, Buffer);
  }
  DirEntry entry;
  FatInfo info{};
  if (EFI_STATUS status = self.stat(entry, info); EFI_ERROR(status)) {
    return status;
  }
  // A position equal to the size passes: left is then 0, and the read succeeds with 0 bytes.
  if (self.position_ > info.size) {
    return EFI_DEVICE_ERROR;  // reading from past the end
  }
  UINT64 left = info.size - self.position_;
  // With 1000 bytes in the file, position 900 and a buffer of 512, left is 100 and so is size.
  // Comparing before the cast keeps a large left from being cut where UINTN has 32 bits.
  UINTN size = left < *BufferSize ? UINTN(left) : *BufferSize;
  if (EFI_ERROR(self.volume().read(self.path_.view(), self.position_, Buffer, size))) {
    return EFI_DEVICE_ERROR;
  }
  self.position_ += size;
  *BufferSize = size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFile::Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  if (This == nullptr || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  if (self.directory_) {
    return EFI_UNSUPPORTED;
  }
  if (EFI_STATUS refusal = self.changeRefusal(); EFI_ERROR(refusal)) {
    return refusal;
  }
  DirEntry entry;
  FatInfo info{};
  if (EFI_STATUS status = self.stat(entry, info); EFI_ERROR(status)) {
    return status;
  }
  // Checked at each write, since the attribute may have been set after this handle was opened.
  if ((info.attributes & EFI_FILE_READ_ONLY) != 0) {
    return EFI_WRITE_PROTECTED;
  }
  if (EFI_STATUS status = self.volume().write(self.path_.view(), self.position_, Buffer, *BufferSize);
      EFI_ERROR(status)) {
    *BufferSize = 0;
    return status;
  }
  self.position_ += *BufferSize;
  // Skipped when the mark is already there, which saves a second change of the entry on repeated
  // writes.
  if ((info.attributes & EFI_FILE_ARCHIVE) == 0) {
    // The data is written; a mark that cannot be kept loses only the mark.
    (void)self.volume().setAttributes(self.path_.view(), info.attributes | EFI_FILE_ARCHIVE);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFile::GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  if (This == nullptr || Position == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  if (self.directory_) {
    return EFI_UNSUPPORTED;
  }
  *Position = self.position_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFile::SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  if (self.directory_) {
    if (Position != 0) {
      return EFI_UNSUPPORTED;  // a directory read can only start again
    }
    self.position_ = 0;
    return EFI_SUCCESS;
  }
  if (Position == kEndOfFile) {
    DirEntry entry;
    FatInfo info{};
    if (EFI_STATUS status = self.stat(entry, info); EFI_ERROR(status)) {
      return status;
    }
    Position = info.size;
  }
  // Not checked against the size: in a file of 100 bytes, position 150 is accepted here, and
  // Read() then refuses it.
  self.position_ = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FatFile::Flush(EFI_FILE_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  // Flushing counts as a change, so a handle opened only for reading is refused.
  if (EFI_STATUS refusal = self.changeRefusal(); EFI_ERROR(refusal)) {
    return refusal;
  }
  return self.volume().flush();
}

// Without boot services the handle is of revision 1, whose callers do not use the token calls.
template <typename Call>
EFI_STATUS FatFile::TokenCall(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token, Call call) {
  if (This == nullptr || Token == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bootServices = From(This).fileSystem_->bootServices();
  if (bootServices == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // The status is stored before the event is signalled, because whoever waits on it may read the
  // token at once. With an event, the return value tells only whether signalling worked; the
  // outcome of the call is in the token.
  Token->Status = call();
  return Token->Event == nullptr ? Token->Status : bootServices->SignalEvent(Token->Event);
}

EFI_STATUS EFIAPI FatFile::OpenEx(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                  UINT64 OpenMode, UINT64 Attributes, EFI_FILE_IO_TOKEN *Token) {
  return TokenCall(This, Token, [&] { return Open(This, NewHandle, FileName, OpenMode, Attributes); });
}

EFI_STATUS EFIAPI FatFile::ReadEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  // Read() gets the token's own size field, so the count of bytes read is in the token before its
  // event is signalled.
  return TokenCall(This, Token, [&] { return Read(This, &Token->BufferSize, Token->Buffer); });
}

EFI_STATUS EFIAPI FatFile::WriteEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  return TokenCall(This, Token, [&] { return Write(This, &Token->BufferSize, Token->Buffer); });
}

EFI_STATUS EFIAPI FatFile::FlushEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  return TokenCall(This, Token, [&] { return Flush(This); });
}

}  // namespace FatCore
