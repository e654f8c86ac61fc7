// The launch plan: a text file on the boot volume, one step a line.
//
//   # comment
//   driver \Complement.efi          load and start a driver, then connect every controller
//   pcdstore \Pcdstore.efi \Db.bin  the same for the configuration database driver, loaded as the file of a
//                                   firmware volume whose raw section is the database file, as a flash holds it
//   start \Shell.efi -nostartup     load and start an application; the rest of the line, the
//                                   image path included, is its command line
//
// Lines are ASCII, ended by LF or CR LF. There is exactly one start line, the last step.
#pragma once

#include <Uefi.h>

enum class LaunchStepKind { Driver, Pcdstore, Start };

struct LAUNCH_STEP {
  LaunchStepKind Kind;
  CHAR16 *ImagePath;    // pool string: the first word
  CHAR16 *CommandLine;  // pool string: the whole text after the keyword (start steps)
  CHAR16 *DataPath;     // pool string: the second word (pcdstore steps), else NULL
};

struct LAUNCH_PLAN {
  LAUNCH_STEP *Steps;
  UINTN Count;
};

// Parses Size bytes of plan text. EFI_INVALID_PARAMETER names the first bad line in *BadLine (1-based).
EFI_STATUS ParseLaunchPlan(IN CONST CHAR8 *Text, IN UINTN Size, OUT LAUNCH_PLAN *Plan, OUT UINTN *BadLine);
VOID FreeLaunchPlan(IN OUT LAUNCH_PLAN *Plan);
