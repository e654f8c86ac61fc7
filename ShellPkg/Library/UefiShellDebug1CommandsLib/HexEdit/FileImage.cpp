/*
 * Loads a whole file into the hex buffer and saves the buffer to a file, keeping the name, size
 * and read-only state in mHexFileImage. A read gathers everything from the file before it touches
 * that state, so a file that cannot be read leaves the recorded one in place. A save flattens the
 * buffer into one block and hands it to EditorReplaceFile with WriteBytes as the callback that
 * does the writing.
 */
#include <Internal/ShellPool.h>
#include <Library/SortLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "HexEditor.h"

namespace {

// Travels to WriteBytes through the untyped Context pointer; the bytes stay owned by
// HexFileImageSave.
struct FILE_BYTES {
  CONST UINT8 *Bytes;
  UINTN Size;
};

EFI_STATUS WriteBytes(IN SHELL_FILE_HANDLE File, IN VOID *Context) {
  const FILE_BYTES &Data = *static_cast<FILE_BYTES *>(Context);
  UINTN Size = Data.Size;
  if (Size == 0) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = ShellLibWriteFile(File, &Size, const_cast<UINT8 *>(Data.Bytes));
  // The write call updates Size to what was written, so a short count without an error is turned
  // into a full volume.
  return !EFI_ERROR(Status) && Size != Data.Size ? EFI_VOLUME_FULL : Status;
}

// The file's bytes (NULL when it is empty) and its read-only attribute; a name that does not exist yet is
// an empty file once it is known that it could be created.
EFI_STATUS LoadFile(IN CONST CHAR16 *FileName, OUT UINT8 **Bytes, OUT UINTN *Size, OUT BOOLEAN *ReadOnly) {
  *Bytes = nullptr;
  *Size = 0;
  *ReadOnly = FALSE;
  SHELL_FILE_HANDLE File = nullptr;
  EFI_STATUS Status = ShellLibOpenFileByName(FileName, &File, EFI_FILE_MODE_READ, 0);
  if (Status == EFI_NOT_FOUND) {
    return EditorProbeNewFile(FileName);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (File == nullptr) {
    return EFI_LOAD_ERROR;
  }
  EFI_FILE_INFO *Info = ShellLibGetFileInfo(File);
  // The size test matters where UINTN has 32 bits: the cast below would cut a larger file's size.
  if (Info == nullptr || (Info->Attribute & EFI_FILE_DIRECTORY) != 0 || Info->FileSize >= ~UINTN(0)) {
    Status = Info == nullptr ? EFI_LOAD_ERROR : EFI_INVALID_PARAMETER;
  } else {
    *ReadOnly = (Info->Attribute & EFI_FILE_READ_ONLY) != 0;
    *Size = UINTN(Info->FileSize);
  }
  ShellFreeIfSet(Info);
  if (!EFI_ERROR(Status) && *Size > 0) {
    *Bytes = static_cast<UINT8 *>(PoolAllocZero(*Size));
    UINTN Got = *Size;
    if (*Bytes == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else if (EFI_ERROR(ShellLibReadFile(File, &Got, *Bytes)) || Got != *Size) {
      Status = EFI_LOAD_ERROR;
    }
  }
  ShellLibCloseFile(&File);
  // On failure the caller gets no block to free, though Size may still hold the file's length.
  if (EFI_ERROR(Status) && *Bytes != nullptr) {
    PoolFree(*Bytes);
    *Bytes = nullptr;
  }
  return Status;
}

}  // namespace

EFI_STATUS HexFileImageSetName(IN CONST CHAR16 *Name) {
  // Passing the stored pointer itself is a no-op; otherwise the string being set would be freed.
  if (Name == mHexFileImage.FileName) {
    return EFI_SUCCESS;
  }
  CHAR16 *Copy = ShellCopyText(Name);
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellFreeIfSet(mHexFileImage.FileName);
  mHexFileImage.FileName = Copy;
  return EFI_SUCCESS;
}

EFI_STATUS HexFileImageRead(IN CONST CHAR16 *FileName, IN BOOLEAN Recover) {
  UINT8 *Bytes = nullptr;
  UINTN Size = 0;
  BOOLEAN ReadOnly = FALSE;
  EFI_STATUS Status = LoadFile(FileName, &Bytes, &Size, &ReadOnly);
  ShellPoolGuard BytesGuard{Bytes};
  // The status the caller reports is why the read failed, not a want of memory.
  if (EFI_ERROR(Status)) {
    CHAR16 *Message = AppendFormattedString(nullptr, u"Read error on file %s: %r", FileName, Status);
    if (Message != nullptr) {
      EditorStatusBarSetString(Message);
      PoolFree(Message);
    }
    return Status;
  }
  if (EFI_ERROR(HexFileImageSetName(FileName))) {
    return EFI_OUT_OF_RESOURCES;
  }
  mHexFileImage.ReadOnly = ReadOnly;
  mHexFileImage.Size = Size;
  mHexBufferImage.BufferType = FileTypeFileBuffer;
  Status = HexBufferTakeBytes(Bytes, Size, Recover);
  if (EFI_ERROR(Status)) {
    EditorStatusBarSetString(u"Error parsing file.");
  }
  return Status;
}

EFI_STATUS HexFileImageSave(IN CONST CHAR16 *FileName) {
  const BOOLEAN SameName = mHexFileImage.FileName != nullptr && StrCompare(mHexFileImage.FileName, FileName) == 0;
  // A name that is not on disk yet skips these early returns, so a new file is created even when
  // the buffer is unmodified.
  if (SameName && ShellLibIsFile(FileName) == EFI_SUCCESS) {
    if (!mHexBufferImage.Modified) {
      return EFI_SUCCESS;
    }
    // Nothing is written, and the caller learns so: leaving on this answer would lose the changes.
    if (mHexFileImage.ReadOnly) {
      EditorStatusBarSetString(u"Read Only File Can Not Be Saved");
      return EFI_ACCESS_DENIED;
    }
  }
  if (ShellLibIsDirectory(FileName) == EFI_SUCCESS) {
    EditorStatusBarSetString(u"Directory Can Not Be Saved");
    return EFI_LOAD_ERROR;
  }
  const UINTN Total = HexBufferTotalSize();
  // The extra byte keeps the request above zero for an empty buffer, so NULL can be taken as lack
  // of memory.
  auto *Bytes = static_cast<UINT8 *>(PoolAllocZero(Total + 1));
  if (Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  HexBufferToBytes(Bytes, Total);
  FILE_BYTES Data = {Bytes, Total};
  EDITOR_REPLACE_STEP Failed = EditorReplaceDone;
  const EFI_STATUS Status = EditorReplaceFile(FileName, 0, WriteBytes, &Data, &Failed);
  PoolFree(Bytes);
  // Failed tells which step of the replacement stopped, and here it selects the message; both
  // failures return the same status.
  if (Failed == EditorReplaceCreate) {
    EditorStatusBarSetString(u"Create File Failed");
    return EFI_LOAD_ERROR;
  }
  if (Failed != EditorReplaceDone || EFI_ERROR(Status)) {
    EditorStatusBarSetString(u"Write File Failed");
    return EFI_LOAD_ERROR;
  }
  mHexBufferImage.Modified = FALSE;
  CHAR16 *Message = AppendFormattedString(nullptr, u"%d Lines Wrote", mHexBufferImage.NumLines);
  if (Message != nullptr) {
    EditorStatusBarSetString(Message);
    PoolFree(Message);
  }
  CHAR16 *Stored = mHexFileImage.FileName;
  // A name that differs just in case keeps the stored spelling. The comparison takes the addresses
  // of the string pointers, as a sort callback would.
  if (Stored == nullptr || CaseInsensitiveStringCompare(&Stored, &FileName) != 0) {
    // The file is already written here, so this error means that the new name could not be
    // recorded, not that the data was lost.
    if (EFI_ERROR(HexFileImageSetName(FileName))) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  mHexFileImage.ReadOnly = FALSE;
  return EFI_SUCCESS;
}
