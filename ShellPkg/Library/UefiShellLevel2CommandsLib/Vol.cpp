/*
 * Prints a volume's label, access, sizes and free space, after changing the label when asked. The
 * command turns its argument, or the current directory, into a root path, and ShowVolume opens
 * that root, rewrites the label if there is a new one and reads the record again for printing. A
 * new label travels as one pointer: null leaves the label alone, an empty string clears it and
 * other text replaces it. CheckFlags must run before that, as it keeps a -n without text from
 * passing for a plain display.
 */
#include <Internal/ShellFileHandle.h>

#include "Level2Commands.h"

namespace {

constexpr CONST CHAR16 *kVol = u"vol";
constexpr SHELL_FLAG_ITEM kVolFlags[] = {{u"-d", ShellFlagPlain}, {u"-n", ShellFlagValue}, {nullptr, ShellFlagPlain}};
constexpr UINTN kLongestLabel = 11;
constexpr CONST CHAR16 *kLabelForbidden = u"%^*+=[]|:;<>?/\" ";

// The volume's root, such as fs0:\ for fs0, fs0: or fs0:\efi, in pool.
CHAR16 *RootOf(CONST CHAR16 *FileSystem) {
  UINTN Length = 0;
  // Stopping at either mark drops the path, and the format puts both marks back.
  while (FileSystem[Length] != u'\0' && FileSystem[Length] != u':' && FileSystem[Length] != u'\\') {
    ++Length;
  }
  return AppendFormattedString(nullptr, u"%.*s:\\", Length, FileSystem);
}

BOOLEAN LabelAllowed(CONST CHAR16 *Label) {
  for (CONST CHAR16 *Cursor = Label; *Cursor != u'\0'; ++Cursor) {
    for (CONST CHAR16 *Forbidden = kLabelForbidden; *Forbidden != u'\0'; ++Forbidden) {
      if (*Cursor == *Forbidden) {
        return FALSE;
      }
    }
  }
  return TRUE;
}

// The flag checks in their order; SHELL_SUCCESS when the flags go together.
SHELL_STATUS CheckFlags(SHELL_ARG_PACKAGE *Package, BOOLEAN Clear, BOOLEAN Rename) {
  CONST CHAR16 *Label = ShellArgsGetValue(Package, u"-n");
  // The order matters: the null test stands before the tests that read Label.
  if (Clear && Rename) {
    Level2Print(STR_GEN_FLAG_CONFLICT, kVol, u"-d", u"-n");
  } else if (Rename && Label == nullptr) {
    Level2Print(STR_GEN_NO_VALUE, kVol, u"-n");
  } else if (Rename && StrLen(Label) > kLongestLabel) {
    Level2Print(STR_GEN_BAD_VALUE, kVol, Label, u"-n");
  } else if (Rename && !LabelAllowed(Label)) {
    Level2Print(STR_GEN_PARAM_INV, kVol, Label);
  } else {
    return SHELL_SUCCESS;
  }
  return SHELL_INVALID_PARAMETER;
}

// Writes the record with NewLabel in place of its label; the record grows when the label does.
SHELL_STATUS WriteLabel(EFI_FILE_PROTOCOL *Root, EFI_FILE_SYSTEM_INFO *&Info, CONST CHAR16 *NewLabel,
                        CONST CHAR16 *RootName) {
  const UINTN OldSize = StrSize(Info->VolumeLabel);
  const UINTN NewSize = StrSize(NewLabel);
  // Label ab takes 6 bytes and abcd needs 10, so the block grows by 4. A shorter label, and with
  // it the empty one, fits where it is.
  if (NewSize > OldSize) {
    const UINTN Current = SIZE_OF_EFI_FILE_SYSTEM_INFO + OldSize;
    auto *Grown = static_cast<EFI_FILE_SYSTEM_INFO *>(PoolRealloc(Current, Current + NewSize - OldSize, Info));
    if (Grown == nullptr) {
      Level2Print(STR_GEN_OUT_MEM, kVol);
      return SHELL_OUT_OF_RESOURCES;
    }
    // Info is a reference so that the caller goes on to free the new block and not the old
    // address.
    Info = Grown;
  }
  CopyMem(Info->VolumeLabel, NewLabel, NewSize);
  // Size must follow the new label, since it is also the buffer size handed to SetInfo.
  Info->Size = SIZE_OF_EFI_FILE_SYSTEM_INFO + NewSize;
  if (EFI_ERROR(Root->SetInfo(Root, &gEfiFileSystemInfoGuid, UINTN(Info->Size), Info))) {
    Level2Print(STR_GEN_FILE_AD, kVol, RootName);
    return SHELL_ACCESS_DENIED;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ShowVolume(CONST CHAR16 *RootName, CONST CHAR16 *NewLabel) {
  const BOOLEAN Change = NewLabel != nullptr;
  SHELL_FILE_HANDLE Handle = nullptr;
  // Write access is asked for only when the label changes, so a plain display does not depend on
  // it.
  const UINT64 Mode = Change ? EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE : EFI_FILE_MODE_READ;
  if (EFI_ERROR(gShellProtocolInstance->OpenFileByName(RootName, &Handle, Mode))) {
    Level2Print(STR_GEN_FILE_OPEN_FAIL, kVol, RootName);
    return SHELL_ACCESS_DENIED;
  }
  EFI_FILE_PROTOCOL *Root = ShellAsFile(Handle);
  SHELL_STATUS Status = SHELL_SUCCESS;
  EFI_FILE_SYSTEM_INFO *Info = Level2ReadVolumeInfo(Handle);
  if (Info != nullptr && Change) {
    Status = WriteLabel(Root, Info, NewLabel, RootName);
  }
  ShellFreeIfSet(Info);
  // The second read makes the printed label the one the volume now reports. A failed write does
  // not stop the printing, but its status is still returned afterwards.
  Info = Level2ReadVolumeInfo(Handle);
  gShellProtocolInstance->CloseFile(Handle);
  if (Info == nullptr) {
    Level2Print(STR_GEN_FILE_AD, kVol, RootName);
    return SHELL_ACCESS_DENIED;
  }
  Level2PrintAtLineStart(STR_VOL_VOLUME, Info->VolumeLabel, Info->ReadOnly ? u"r" : u"rw", Info->VolumeSize,
                         Info->FreeSpace, Info->BlockSize);
  PoolFree(Info);
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunVol(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kVol, kVolFlags, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsGetPositional(Package, 2) != nullptr) {
      Level2Print(STR_GEN_TOO_MANY, kVol);
      return SHELL_INVALID_PARAMETER;
    }
    CONST CHAR16 *FileSystem = ShellArgsGetPositional(Package, 1);
    if (FileSystem == nullptr) {
      FileSystem = ShellLibGetCurDir(nullptr);
    }
    if (FileSystem == nullptr) {
      Level2Print(STR_GEN_NO_CWD, kVol);
      return SHELL_NOT_FOUND;
    }
    const BOOLEAN Clear = ShellArgsHasFlag(Package, u"-d");
    const BOOLEAN Rename = ShellArgsHasFlag(Package, u"-n");
    if (const SHELL_STATUS Checked = CheckFlags(Package, Clear, Rename); Checked != SHELL_SUCCESS) {
      return Checked;
    }
    CHAR16 *RootName = RootOf(FileSystem);
    if (RootName == nullptr) {
      Level2Print(STR_GEN_OUT_MEM, kVol);
      return SHELL_OUT_OF_RESOURCES;
    }
    const SHELL_STATUS Status = ShowVolume(RootName, Clear ? u"" : ShellArgsGetValue(Package, u"-n"));
    PoolFree(RootName);
    return Status;
  });
}
