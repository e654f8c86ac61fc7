/*
 * Shows who has the protocols of one handle open. The command checks the argument count, reads the
 * handle and walks the protocols installed on it. A protocol with a known name is printed,
 * followed by a line for each entry the firmware keeps about its openers. Guards release the
 * arrays and names at the end of their scopes.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kOpenInfoFlags[] = {{nullptr, ShellFlagPlain}};

// The open attributes that have a name of their own; any other value is unknown.
CONST CHAR16 *OpenModeName(UINT32 Attributes) {
  // Every name is padded to nine characters, "Unknown" below included, so that the text after it
  // stays in line.
  constexpr struct {
    UINT32 Attributes;
    CONST CHAR16 *Name;
  } kModes[] = {
      {EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, u"HandProt "},
      {EFI_OPEN_PROTOCOL_GET_PROTOCOL, u"GetProt  "},
      {EFI_OPEN_PROTOCOL_TEST_PROTOCOL, u"TestProt "},
      {EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, u"Child    "},
      {EFI_OPEN_PROTOCOL_BY_DRIVER, u"Driver   "},
      {EFI_OPEN_PROTOCOL_EXCLUSIVE, u"Exclusive"},
      {EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE, u"DriverEx "},
  };
  for (const auto &Mode : kModes) {
    // The whole value is compared, not single bits: driver (0x10) with exclusive (0x20) is 0x30
    // and has to find its own row.
    if (Mode.Attributes == Attributes) {
      return Mode.Name;
    }
  }
  return u"Unknown  ";
}

VOID ShowOpeners(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
  UINTN Count = 0;
  // A failed query leaves the protocol's name standing with no lines below it.
  if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, Protocol, &Entries, &Count))) {
    return;
  }
  ShellPoolGuard Guard{Entries};
  for (UINTN Index = 0; Index < Count; Index++) {
    const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry = Entries[Index];
    const UINTN Agent = HandleParsingIndexOfHandle(Entry.AgentHandle);
    CONST CHAR16 *Driver = HandleParsingDriverName(Entry.AgentHandle, nullptr);
    // An opener need not act for a controller. Without one, the line has another layout and one
    // argument fewer, so arguments and message must be changed together.
    if (Entry.ControllerHandle == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_OPENINFO_LINE, gShellDriver1HiiHandle, Agent,
                      static_cast<UINTN>(Entry.OpenCount), OpenModeName(Entry.Attributes), Driver);
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_OPENINFO_CONTROLLER_LINE, gShellDriver1HiiHandle, Agent,
                      HandleParsingIndexOfHandle(Entry.ControllerHandle), static_cast<UINTN>(Entry.OpenCount),
                      OpenModeName(Entry.Attributes), Driver);
    }
  }
}

SHELL_STATUS RunOpenInfo(SHELL_ARG_PACKAGE *Package) {
  const UINTN Count = ShellArgsCountPositional(Package);
  // The command's name is counted, so 2 means exactly one handle.
  if (Count != 2) {
    ShellPrintHiiAt(-1, -1, nullptr, Count > 2 ? STR_GEN_TOO_MANY : STR_GEN_TOO_FEW, gShellDriver1HiiHandle,
                    u"openinfo");
    return SHELL_INVALID_PARAMETER;
  }
  DRIVER1_TYPED_HANDLE Typed;
  if (!Driver1ReadHandle(u"openinfo", ShellArgsGetPositional(Package, 1), &Typed)) {
    return SHELL_INVALID_PARAMETER;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_OPENINFO_HEADER, gShellDriver1HiiHandle, Typed.Number, Typed.Handle);
  EFI_GUID **Protocols = nullptr;
  UINTN ProtocolCount = 0;
  // The header is already out; a handle whose protocols cannot be read shows nothing more and is
  // not an error.
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Typed.Handle, &Protocols, &ProtocolCount))) {
    return SHELL_SUCCESS;
  }
  // This frees the array of pointers; the GUIDs they point to belong to the firmware.
  ShellPoolGuard Guard{Protocols};
  for (UINTN Index = 0; Index < ProtocolCount; Index++) {
    CHAR16 *Name = HandleParsingGuidName(Protocols[Index], nullptr);
    // Declared inside the loop so that each name is freed before the next is fetched.
    ShellPoolGuard NameGuard{Name};
    if (Name != nullptr) {
      ShellPrintAt(-1, -1, u"%H%s%N\r\n", Name);
      ShowOpeners(Typed.Handle, Protocols[Index]);
    }
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunOpenInfo(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1WithArguments(u"openinfo", kOpenInfoFlags, RunOpenInfo);
}
