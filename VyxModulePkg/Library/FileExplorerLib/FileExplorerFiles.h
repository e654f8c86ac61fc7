// The explorer's work on file systems: a volume's root, and the empty files and folders its new-file and
// new-folder forms make.
#pragma once

#include <Uefi.h>
#include <Protocol/SimpleFileSystem.h>

// The root directory of the volume on a handle with the simple file system protocol.
EFI_STATUS OpenVolumeRoot(EFI_HANDLE Volume, EFI_FILE_PROTOCOL **Root);

// Makes Name (a file, or a folder unless IsFile) in Directory, a path from the volume's root; *FullName receives
// its path from the root in a new pool string. A name that is "." or ".." or holds a '\' would reach past the
// directory and is refused with EFI_INVALID_PARAMETER; the file system's own refusals are returned as they are.
EFI_STATUS CreateInDirectory(EFI_HANDLE Volume, const CHAR16 *Directory, const CHAR16 *Name, BOOLEAN IsFile,
                             CHAR16 **FullName);
