// Starting an image as a command of the shell.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>

// Loads the image at DevicePath and, when it is an application, starts it with CommandLine as its load
// options and a parameters protocol of its own (Argv[0] the image's file path, standard files the shell's).
// The answer is that of loading and installing; the image's own status goes to *StartImageStatus, which a
// refused driver image sets to EFI_UNSUPPORTED. With an Environment ("name=value" texts) the image runs with
// those volatile variables in place of the shell's; the shell's are put back after it.
EFI_STATUS ExecuteImageByDevicePath(IN EFI_HANDLE *ParentImageHandle, IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                    IN CONST CHAR16 *CommandLine, IN CONST CHAR16 **Environment OPTIONAL,
                                    OUT EFI_STATUS *StartImageStatus OPTIONAL);
