/*
 * Lists serial ports or changes the attributes of one, depending on how many arguments are given.
 * SerModeMain passes RunSerMode to Debug1WithArguments; RunSerMode then sends a bare command or a
 * lone handle to SerModeListPorts and a full set of settings to ParseAndSet. ParseAndSet converts
 * the texts to protocol values and calls SetPort only when its checks have passed. Listing and
 * setting each fetch the current serial handles through SerialHandles and give the buffer to a
 * ShellPoolGuard.
 */
#include "SerMode.h"

#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/SerialIo.h>

namespace {

// Holds only the null terminator, so the command defines no flags of its own.
constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};
// The position is the EFI_PARITY_TYPE value, from DefaultParity at 0 to SpaceParity at 5. Listing
// indexes the string and ParseAndSet searches it, so a change of order would break both.
constexpr CHAR16 kParityLetters[] = u"DNEOMS";
// Indexed by EFI_STOP_BITS_TYPE, not by the number a user types: two stop bits is value 3 here.
constexpr CONST CHAR16 *kStopBitsTexts[] = {u"Default", u"1", u"1.5", u"2"};

// The serial ports' handles, or NULL (reported) when there are none.
EFI_HANDLE *SerialHandles(UINTN *Count) {
  EFI_HANDLE *Handles = nullptr;
  // On success the boot service allocates the handle buffer from pool, and the caller then has to
  // free it.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSerialIoProtocolGuid, nullptr, Count, &Handles))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SERMODE_NO_FOUND, gDebug1PackageHandle, u"sermode");
    return nullptr;
  }
  return Handles;
}

// HandleIndex is ignored unless OnlyThisHandle is set.
SHELL_STATUS SerModeListPorts(UINTN HandleIndex, BOOLEAN OnlyThisHandle) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = SerialHandles(&Count);
  if (Handles == nullptr) {
    return SHELL_INVALID_PARAMETER;
  }
  // The guard covers the early return inside the loop as well as the normal ends.
  ShellPoolGuard Guard{Handles};
  BOOLEAN Listed = FALSE;
  for (UINTN Index = 0; Index < Count; Index++) {
    // A number that belongs to no serial port skips every entry, leaves Listed false and ends in
    // the not-found message.
    if (OnlyThisHandle && HandleParsingHandleFromIndex(HandleIndex) != Handles[Index]) {
      continue;
    }
    EFI_SERIAL_IO_PROTOCOL *Serial = nullptr;
    // A failure here ends the whole listing, even if earlier ports have already been printed.
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID **>(&Serial)))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_SERMODE_NO_FOUND, gDebug1PackageHandle, u"sermode");
      return SHELL_NOT_FOUND;
    }
    CONST EFI_SERIAL_IO_MODE *Mode = Serial->Mode;
    // Only the low 32 bits of the handle are shown. The bounds 5 and 3 are the last valid indexes
    // of the two tables, so a mode value above them prints U or Unknown instead of reading past
    // the end.
    ShellPrintHiiAt(-1, -1, nullptr, STR_SERMODE_DISPLAY, gDebug1PackageHandle,
                    HandleParsingIndexOfHandle(Handles[Index]),
                    static_cast<UINT32>(reinterpret_cast<UINTN>(Handles[Index])), Mode->BaudRate,
                    Mode->Parity <= 5 ? kParityLetters[Mode->Parity] : u'U', Mode->DataBits,
                    Mode->StopBits <= 3 ? kStopBitsTexts[Mode->StopBits] : u"Unknown");
    Listed = TRUE;
    if (OnlyThisHandle) {
      break;
    }
  }
  if (!Listed) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SERMODE_NOT_FOUND, gDebug1PackageHandle, u"sermode");
    return SHELL_NOT_FOUND;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS InvalidArgument(CONST CHAR16 *Text) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"sermode", Text);
  return SHELL_INVALID_PARAMETER;
}

SHELL_STATUS SetPort(UINT64 HandleIndex, UINT64 BaudRate, EFI_PARITY_TYPE Parity, UINT8 DataBits,
                     EFI_STOP_BITS_TYPE StopBits) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = SerialHandles(&Count);
  if (Handles == nullptr) {
    return SHELL_INVALID_PARAMETER;
  }
  ShellPoolGuard Guard{Handles};
  // Resolved once before the search, then compared with each serial handle.
  const EFI_HANDLE Wanted = HandleParsingHandleFromIndex(static_cast<UINTN>(HandleIndex));
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_SERIAL_IO_PROTOCOL *Serial = nullptr;
    if (Handles[Index] != Wanted ||
        EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID **>(&Serial)))) {
      continue;
    }
    // The FIFO depth and timeout are passed back from the current mode, so that only the four
    // requested settings change.
    const EFI_STATUS Status = Serial->SetAttributes(Serial, BaudRate, Serial->Mode->ReceiveFifoDepth,
                                                    Serial->Mode->Timeout, Parity, DataBits, StopBits);
    if (!EFI_ERROR(Status)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_SERMODE_SET_OK, gDebug1PackageHandle, HandleIndex);
      return SHELL_SUCCESS;
    }
    // An invalid parameter means the port does not support the settings, and it alone returns
    // SHELL_UNSUPPORTED. Device errors and other failures differ in message but share
    // SHELL_ACCESS_DENIED.
    const EFI_STRING_ID Message = Status == EFI_INVALID_PARAMETER ? STR_SERMODE_SET_UNSUPPORTED
                                  : Status == EFI_DEVICE_ERROR    ? STR_SERMODE_SET_DEV_ERROR
                                                                  : STR_SERMODE_SET_FAIL;
    ShellPrintHiiAt(-1, -1, nullptr, Message, gDebug1PackageHandle, u"sermode", HandleIndex);
    return Status == EFI_INVALID_PARAMETER ? SHELL_UNSUPPORTED : SHELL_ACCESS_DENIED;
  }
  // Reached when no serial handle matches, and also when the matching one does not yield its
  // protocol.
  ShellPrintHiiAt(-1, -1, nullptr, STR_SERMODE_BAD_HANDLE, gDebug1PackageHandle, u"sermode", HandleIndex);
  return SHELL_INVALID_PARAMETER;
}

// The five settings, each checked before any is set.
SHELL_STATUS ParseAndSet(SHELL_ARG_PACKAGE *Package) {
  UINT64 HandleIndex = 0;
  ShellTextToUint64(ShellArgsGetPositional(Package, 1), &HandleIndex, TRUE, FALSE);
  const UINT64 BaudRate = ShellTextToUintn(ShellArgsGetPositional(Package, 2));
  CONST CHAR16 *ParityText = ShellArgsGetPositional(Package, 3);
  UINTN Parity = 0;
  // Setting bit 0x20 makes the comparison ignore case. For "E" the loop stops at index 2, which is
  // EvenParity.
  while (Parity < 6 && (ParityText[0] | 0x20) != (kParityLetters[Parity] | 0x20)) {
    Parity++;
  }
  // The length test rejects words such as "even", whose first letter would match. An index of 6
  // means that no letter matched, as with an empty text.
  if (StrLen(ParityText) != 1 || Parity == 6) {
    return InvalidArgument(ParityText);
  }
  // Serial I/O takes 5 to 8 data bits.
  CONST CHAR16 *DataBitsText = ShellArgsGetPositional(Package, 4);
  const UINTN DataBits = ShellTextToUintn(DataBitsText);
  if (DataBits < 5 || DataBits > 8) {
    return InvalidArgument(DataBitsText);
  }
  CONST CHAR16 *StopBitsText = ShellArgsGetPositional(Package, 5);
  const UINTN StopBitsValue = ShellTextToUintn(StopBitsText);
  // The typed number is not the enum value: 15 stands for one and a half and 2 for TwoStopBits.
  // 0xFF is outside the enum's named values and marks a rejected number.
  const EFI_STOP_BITS_TYPE StopBits = StopBitsValue == 0    ? DefaultStopBits
                                      : StopBitsValue == 1  ? OneStopBit
                                      : StopBitsValue == 15 ? OneFiveStopBits
                                      : StopBitsValue == 2  ? TwoStopBits
                                                            : static_cast<EFI_STOP_BITS_TYPE>(0xFF);
  if (StopBits == static_cast<EFI_STOP_BITS_TYPE>(0xFF)) {
    return InvalidArgument(StopBitsText);
  }
  // The casts lose nothing, because Parity is now 0 to 5 and DataBits 5 to 8.
  return SetPort(HandleIndex, BaudRate, static_cast<EFI_PARITY_TYPE>(Parity), static_cast<UINT8>(DataBits), StopBits);
}

SHELL_STATUS RunSerMode(SHELL_ARG_PACKAGE *Package) {
  // The count includes the command name at position 0, so valid counts are 1, 2 and 6. With a
  // handle and a baud rate alone it is 3, which is too few.
  const UINTN Count = ShellArgsCountPositional(Package);
  if (Count > 2 && Count < 6) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gDebug1PackageHandle, u"sermode");
    return SHELL_INVALID_PARAMETER;
  }
  if (Count > 6) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gDebug1PackageHandle, u"sermode");
    return SHELL_INVALID_PARAMETER;
  }
  if (Count == 1) {
    return SerModeListPorts(0, FALSE);
  }
  if (Count == 2) {
    UINT64 HandleIndex = 0;
    ShellTextToUint64(ShellArgsGetPositional(Package, 1), &HandleIndex, TRUE, FALSE);
    return SerModeListPorts(static_cast<UINTN>(HandleIndex), TRUE);
  }
  return ParseAndSet(Package);
}

}  // namespace

SHELL_STATUS EFIAPI SerModeMain(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"sermode", kNoFlags, FALSE, RunSerMode);
}
