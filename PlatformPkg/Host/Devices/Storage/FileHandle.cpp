/*
 * Implements the file protocol's entry points on top of a Volume. Each one checks its arguments,
 * gets the handle back from This and works by path, asking the volume for the node's current state
 * instead of caching it. A handle keeps its position, its write permission and, for a directory,
 * the listing being read. The token calls run their plain counterparts to completion before they
 * signal.
 */
#include "Devices/Storage/FileHandle.h"

#include <algorithm>
#include <string_view>

#include "Devices/Storage/FatNames.h"
#include "Devices/Storage/FileSystem.h"
#include "Devices/Storage/InfoRecords.h"
#include "Devices/Storage/PathResolver.h"

namespace hostfw::storage {

// The entry points depend on From(This) to get from the protocol pointer to the handle, so a
// layout that does not satisfy the check must not build.
static_assert(kBoundProtocolLayout<EFI_FILE_PROTOCOL, FileHandle>);

namespace {

constexpr UINT64 kEndOfFile = ~UINT64(0);

// Write needs read, and create needs both. Any other combination of bits is refused, so a create
// request is also a write request.
bool ValidOpenMode(UINT64 mode) {
  return mode == EFI_FILE_MODE_READ || mode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) ||
         mode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
}

}  // namespace

// The functions follow the order of the protocol's fields. Read and Write share a signature, so
// swapping them would still compile. Revision 2 is announced only with boot services, which the
// token calls need to signal events.
FileHandle::FileHandle(FileSystem &fileSystem, NodePath path, bool directory, bool writable)
    : bound_{{fileSystem.bootServices() != nullptr ? EFI_FILE_PROTOCOL_REVISION2 : EFI_FILE_PROTOCOL_REVISION, Open,
              Close, Delete, Read, Write, GetPosition, SetPosition, GetInfo, SetInfo, Flush, OpenEx, ReadEx, WriteEx,
              FlushEx},
             this},
      fileSystem_(&fileSystem),
      path_(std::move(path)),
      directory_(directory),
      writable_(writable) {}

// The volume is asked first, so on a read-only volume even a writable handle gets
// EFI_WRITE_PROTECTED.
EFI_STATUS FileHandle::changeRefusal() const {
  if (fileSystem_->volume().readOnly()) {
    return EFI_WRITE_PROTECTED;
  }
  return writable_ ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI FileHandle::Open(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                   UINT64 OpenMode, UINT64 Attributes) {
  if (This == nullptr || NewHandle == nullptr || FileName == nullptr || !ValidOpenMode(OpenMode) ||
      (Attributes & ~EFI_FILE_VALID_ATTR) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  Volume &volume = self.fileSystem_->volume();
  bool write = (OpenMode & EFI_FILE_MODE_WRITE) != 0;
  // Creating implies writing, so this also stops a create on a read-only volume before the path is
  // resolved.
  if (write && volume.readOnly()) {
    return EFI_WRITE_PROTECTED;
  }
  std::u16string_view name(FileName);
  if (!self.directory_ && !name.starts_with(u'\\')) {
    return EFI_NOT_FOUND;  // only a directory has names below it
  }
  Resolved target = ResolvePath(volume, self.path_, name);
  if (EFI_ERROR(target.status)) {
    return target.status;
  }
  // When the last name is missing, target.path is the directory it would go in and missingName the
  // name itself.
  if (!target.exists) {
    if ((OpenMode & EFI_FILE_MODE_CREATE) == 0) {
      return EFI_NOT_FOUND;
    }
    if (!ValidFatName(target.missingName)) {
      return EFI_INVALID_PARAMETER;
    }
    bool directory = (Attributes & EFI_FILE_DIRECTORY) != 0;
    // A new file is marked for archiving, as FAT does for every file written.
    uint64_t attributes = (Attributes & ~EFI_FILE_DIRECTORY) | (directory ? 0 : EFI_FILE_ARCHIVE);
    if (EFI_STATUS status = volume.create(target.path, target.missingName, directory, attributes); EFI_ERROR(status)) {
      return status;
    }
    // Now the path names the new node, so the stat and the handle below treat new and existing
    // nodes alike.
    target.path.push_back(target.missingName);
  }
  NodeInfo node;
  if (EFI_STATUS status = volume.stat(target.path, node); EFI_ERROR(status)) {
    return status;
  }
  // Tested only for a node that was there before: creating one with the read-only attribute still
  // yields a handle.
  if (target.exists && write && (node.attributes & EFI_FILE_READ_ONLY) != 0) {
    return EFI_ACCESS_DENIED;
  }
  *NewHandle = self.fileSystem_->openHandle(std::move(target.path), node.directory, write);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Close(EFI_FILE_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  self.fileSystem_->closeHandle(self);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Delete(EFI_FILE_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  Volume &volume = self.fileSystem_->volume();
  bool deleted = false;
  std::vector<NodeInfo> entries;
  // A file skips the listing. A directory whose listing fails counts as not empty, so it is not
  // removed.
  bool empty = !self.directory_ || (!EFI_ERROR(volume.list(self.path_, entries)) && entries.empty());
  // An empty path is the root, which cannot be deleted.
  if (!EFI_ERROR(self.changeRefusal()) && !self.path_.empty() && empty) {
    deleted = !EFI_ERROR(volume.remove(self.path_));
  }
  self.fileSystem_->closeHandle(self);  // the handle is closed whatever the outcome
  // This is a warning code, for which EFI_ERROR is false; a caller has to compare the status to
  // notice that the node remains.
  return deleted ? EFI_SUCCESS : EFI_WARN_DELETE_FAILURE;
}

// Returns one record per call. The listing is taken at position 0 and kept, so changes to the
// directory between later reads neither skip nor repeat entries.
EFI_STATUS FileHandle::readDirectory(UINTN &bufferSize, void *buffer) {
  Volume &volume = fileSystem_->volume();
  if (position_ == 0) {
    listing_.clear();
    if (!path_.empty()) {
      // FAT keeps "." and ".." in every directory but the root.
      NodeInfo self;
      NodeInfo parent;
      // For a directory directly below the root this is the empty path, the root itself.
      NodePath parentPath(path_.begin(), path_.end() - 1);
      if (EFI_ERROR(volume.stat(path_, self)) || EFI_ERROR(volume.stat(parentPath, parent))) {
        return EFI_DEVICE_ERROR;
      }
      self.name = u".";
      parent.name = u"..";
      listing_.push_back(self);
      listing_.push_back(parent);
    }
    std::vector<NodeInfo> entries;
    if (EFI_STATUS status = volume.list(path_, entries); EFI_ERROR(status)) {
      return status == EFI_VOLUME_CORRUPTED ? status : EFI_DEVICE_ERROR;
    }
    // Sorting by folded name gives an order independent of the volume's: "b" comes before "C",
    // which plain character values would reverse.
    std::sort(entries.begin(), entries.end(),
              [](const NodeInfo &a, const NodeInfo &b) { return FoldedName(a.name) < FoldedName(b.name); });
    listing_.insert(listing_.end(), entries.begin(), entries.end());
  }
  // Success with a size of zero tells the caller that the directory has no more entries.
  if (position_ >= listing_.size()) {
    bufferSize = 0;
    return EFI_SUCCESS;
  }
  const NodeInfo &entry = listing_[position_];
  EFI_STATUS status = CopyRecord(FileInfoRecord(entry, entry.name, volume.allocationUnit()), &bufferSize, buffer);
  // The position moves only once the record is delivered, so a caller whose buffer was too small
  // can ask again for the same entry.
  if (!EFI_ERROR(status)) {
    ++position_;
  }
  return status;
}

EFI_STATUS EFIAPI FileHandle::Read(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  if (This == nullptr || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  if (self.directory_) {
    return self.readDirectory(*BufferSize, Buffer);
  }
  NodeInfo node;
  if (EFI_STATUS status = self.fileSystem_->volume().stat(self.path_, node); EFI_ERROR(status)) {
    return EFI_DEVICE_ERROR;
  }
  // This also keeps the subtraction below from wrapping. A position exactly at the end passes and
  // reads zero bytes.
  if (self.position_ > node.size) {
    return EFI_DEVICE_ERROR;  // reading from past the end
  }
  // With 1000 bytes in the file and the position at 900, a request for 256 is cut to 100.
  size_t size = size_t(std::min<uint64_t>(*BufferSize, node.size - self.position_));
  if (EFI_STATUS status = self.fileSystem_->volume().read(self.path_, self.position_, Buffer, size);
      EFI_ERROR(status)) {
    return EFI_DEVICE_ERROR;
  }
  self.position_ += size;
  *BufferSize = size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Write(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  if (This == nullptr || BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  if (self.directory_) {
    return EFI_UNSUPPORTED;
  }
  if (EFI_STATUS refusal = self.changeRefusal(); EFI_ERROR(refusal)) {
    return refusal;
  }
  Volume &volume = self.fileSystem_->volume();
  NodeInfo node;
  if (EFI_ERROR(volume.stat(self.path_, node))) {
    return EFI_DEVICE_ERROR;
  }
  // The attributes are fetched on each write, so a file made read-only after it was opened is
  // refused too.
  if (node.attributes & EFI_FILE_READ_ONLY) {
    return EFI_WRITE_PROTECTED;
  }
  // A failed write reports zero bytes and leaves the position where it was.
  if (EFI_STATUS status = volume.write(self.path_, self.position_, Buffer, *BufferSize); EFI_ERROR(status)) {
    *BufferSize = 0;
    return status;
  }
  self.position_ += *BufferSize;
  if ((node.attributes & EFI_FILE_ARCHIVE) == 0) {
    // The data is written; a host that cannot keep the mark loses only the mark.
    (void)volume.setAttributes(self.path_, node.attributes | EFI_FILE_ARCHIVE);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::GetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  if (This == nullptr || Position == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  if (self.directory_) {
    return EFI_UNSUPPORTED;
  }
  *Position = self.position_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::SetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  if (self.directory_) {
    if (Position != 0) {
      return EFI_UNSUPPORTED;  // a directory read can only start again
    }
    // Position 0 also makes the next read take a fresh listing.
    self.position_ = 0;
    return EFI_SUCCESS;
  }
  // The all-ones value stands for the end of the file and is replaced by the size at this moment;
  // later growth does not move the position.
  if (Position == kEndOfFile) {
    NodeInfo node;
    if (EFI_ERROR(self.fileSystem_->volume().stat(self.path_, node))) {
      return EFI_DEVICE_ERROR;
    }
    Position = node.size;
  }
  // A position past the end is accepted here; Read then refuses it for as long as the file is
  // shorter.
  self.position_ = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Flush(EFI_FILE_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  // A handle opened only for reading gets EFI_ACCESS_DENIED here, as it has nothing of its own to
  // flush.
  if (EFI_STATUS refusal = self.changeRefusal(); EFI_ERROR(refusal)) {
    return refusal;
  }
  return self.fileSystem_->volume().flush(self.path_);
}

// Without boot services the handle is of revision 1, whose callers do not use the token calls.
template <typename Call>
EFI_STATUS FileHandle::TokenCall(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token, Call call) {
  if (This == nullptr || Token == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *bootServices = From(This).fileSystem_->bootServices();
  if (bootServices == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // The operation finishes and its status is stored before the event is signalled, so whoever
  // waits on the event finds the result in place.
  Token->Status = call();
  // With an event, the return value only tells whether signalling worked; the operation's own
  // result is in Token->Status. Without one, that result is returned directly.
  return Token->Event == nullptr ? Token->Status : bootServices->SignalEvent(Token->Event);
}

EFI_STATUS EFIAPI FileHandle::OpenEx(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, CHAR16 *FileName,
                                     UINT64 OpenMode, UINT64 Attributes, EFI_FILE_IO_TOKEN *Token) {
  // Bad arguments to Open, such as a null FileName, are therefore reported through the token.
  return TokenCall(This, Token, [&] { return Open(This, NewHandle, FileName, OpenMode, Attributes); });
}

EFI_STATUS EFIAPI FileHandle::ReadEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  // Read gets the address of the token's own size field, so the number of bytes read ends up in
  // the token.
  return TokenCall(This, Token, [&] { return Read(This, &Token->BufferSize, Token->Buffer); });
}

EFI_STATUS EFIAPI FileHandle::WriteEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  // As in Write, a failure in the volume's write sets the token's size to zero.
  return TokenCall(This, Token, [&] { return Write(This, &Token->BufferSize, Token->Buffer); });
}

EFI_STATUS EFIAPI FileHandle::FlushEx(EFI_FILE_PROTOCOL *This, EFI_FILE_IO_TOKEN *Token) {
  return TokenCall(This, Token, [&] { return Flush(This); });
}

}  // namespace hostfw::storage
