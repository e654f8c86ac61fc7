// dmpstore: shows, deletes, saves and loads the firmware's variables chosen by a name pattern and a GUID.
#pragma once

#include "DmpStoreStrings.h"

enum class DmpStoreMode { Display, Delete, Save, Load };

// What a run chooses and does.
struct DMPSTORE_RUN {
  DmpStoreMode Mode;
  CONST CHAR16 *Pattern;  // NULL: every name
  CONST EFI_GUID *Guid;   // NULL: every GUID
  SHELL_FILE_HANDLE File;
  BOOLEAN Sfo;
  BOOLEAN Found;
};

SHELL_STATUS EFIAPI DmpStoreMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// "NV+RT+BS" and so on, or "Invalid"; a pool string.
CHAR16 *DmpStoreAttributeText(IN UINT32 Attributes);

// Whether a variable is chosen by the run's pattern and GUID.
BOOLEAN DmpStoreChosen(IN CONST DMPSTORE_RUN *Run, IN CONST CHAR16 *Name, IN CONST EFI_GUID *Guid);

// Handles every chosen variable of the firmware, in the reverse of its enumeration order.
SHELL_STATUS DmpStoreWalkVariables(IN OUT DMPSTORE_RUN *Run);

// Reads the run's save file and sets its chosen variables; nothing when any record is damaged.
SHELL_STATUS DmpStoreLoad(IN OUT DMPSTORE_RUN *Run);

// The "Variable ... DataSize" line with the GUID itself.
VOID DmpStorePrintHeader(IN UINT32 Attributes, IN CONST EFI_GUID *Guid, IN CONST CHAR16 *Name, IN UINTN DataSize);

inline constexpr UINT32 kDmpStoreSignature = 0x7373645F;  // "_dss"

// A save-file record: sizes, name, GUID, attributes, data, then the CRC-32 of all that comes before it.
inline constexpr UINT64 kDmpStoreRecordOverhead = 32;
