// Connecting drivers to controllers: along one path, everywhere, and for the consoles the console
// variables name, which then become the system table's consoles.
#include "BmInternal.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DxeServicesTableLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>

namespace {

// Callers pass positions in this table, so its order is fixed: the three active consoles first,
// then their device lists. ConIn, ConOut, ErrOut and FirstDevVariable must change with it.
constexpr const CHAR16 *ConsoleNames[] = {u"ConIn", u"ConOut", u"ErrOut", u"ConInDev", u"ConOutDev", u"ErrOutDev"};
constexpr UINTN ConIn = 0, ConOut = 1, ErrOut = 2;
constexpr UINTN FirstDevVariable = 3;

// Boot services have no call that reads the task priority level, but RaiseTPL returns the old one.
// Raising to the highest level is allowed from every level, and it is restored at once.
EFI_TPL CurrentTpl() {
  const EFI_TPL Tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(Tpl);
  return Tpl;
}

// The node where a video output instance is cut for connecting its controller, or NULL.
EFI_DEVICE_PATH_PROTOCOL *VideoCutPoint(EFI_DEVICE_PATH_PROTOCOL *Instance) {
  // An ACPI _ADR node names a display output, which has a handle only after the graphics driver
  // has started its controller. PciRoot/Pci/AcpiAdr is cut at AcpiAdr; PciRoot/Pci/Ctrl/AcpiAdr is
  // cut at Ctrl, as that node also comes from the driver.
  for (EFI_DEVICE_PATH_PROTOCOL *Node = Instance; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    if (IsNode(Node, ACPI_DEVICE_PATH, ACPI_ADR_DP)) {
      return Node;
    }
    if (IsNode(Node, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP) &&
        IsNode(DevicePathNextNode(Node), ACPI_DEVICE_PATH, ACPI_ADR_DP)) {
      return Node;
    }
  }
  return nullptr;
}

// Connects a console instance. A video output is reached through its controller, which is
// connected recursively so that its driver can create the outputs. Success then means that the
// controller was found, not that this very output exists.
EFI_STATUS ConnectInstance(EFI_DEVICE_PATH_PROTOCOL *Instance) {
  EFI_DEVICE_PATH_PROTOCOL *Cut = VideoCutPoint(Instance);
  if (Cut == nullptr) {
    return ConnectAlongPath(Instance, nullptr);
  }
  // The bytes before the cut: a 12-byte PciRoot node and a 6-byte Pci node give 18, and the 4-byte
  // end node makes the copy 22.
  const UINTN Keep = UINTN(reinterpret_cast<UINT8 *>(Cut) - reinterpret_cast<UINT8 *>(Instance));
  auto *Controller = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAlloc(Keep + END_DEVICE_PATH_LENGTH));
  if (Controller == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Controller, Instance, Keep);
  DevicePathSetEnd(reinterpret_cast<UINT8 *>(Controller) + Keep);
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = ConnectAlongPath(Controller, &Handle);
  if (!EFI_ERROR(Status)) {
    gBS->ConnectController(Handle, nullptr, nullptr, TRUE);
  }
  PoolFree(Controller);
  return Status;
}

// Takes every instance equal to Failed out of the console variable, deleting it when nothing remains.
void PruneConsoleInstance(UINTN ConsoleIndex, EFI_DEVICE_PATH_PROTOCOL *Failed) {
  // The variable is read afresh, so ConnectConsoleVariable can go on walking its own copy while
  // this one is rewritten.
  EFI_DEVICE_PATH_PROTOCOL *Current = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(ConsoleNames[ConsoleIndex], reinterpret_cast<VOID **>(&Current), &Size);
  if (Current == nullptr) {
    return;
  }
  // The three active console variables persist over a reset and the device lists do not. A rewrite
  // has to repeat the attributes the variable was made with, or SetVariable refuses it.
  const UINT32 Attributes =
      ConsoleIndex < FirstDevVariable
          ? EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS
          : EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  EFI_DEVICE_PATH_PROTOCOL *Rest =
      IsDevicePathWellFormed(Current, Size) ? RemoveMatchingInstances(Current, Failed) : nullptr;
  gRT->SetVariable(const_cast<CHAR16 *>(ConsoleNames[ConsoleIndex]), &gEfiGlobalVariableGuid,
                   Rest == nullptr ? 0 : Attributes, GetDevicePathSize(Rest), Rest);
  if (Rest != nullptr) {
    PoolFree(Rest);
  }
  PoolFree(Current);
}

// Makes the first usable instance of the console variable the system table's console; TRUE when it changed.
bool UpdateSystemTableConsole(const CHAR16 *VariableName, EFI_GUID *ConsoleGuid, EFI_HANDLE *ConsoleHandle,
                              VOID **ProtocolInterface) {
  // A console whose handle still carries the very interface in the system table is kept, even if
  // the variable now lists another device first.
  if (*ConsoleHandle != nullptr) {
    VOID *Current = ProtocolOf(*ConsoleHandle, ConsoleGuid);
    if (Current != nullptr && Current == *ProtocolInterface) {
      return false;
    }
  }
  EFI_DEVICE_PATH_PROTOCOL *Variable = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(VariableName, reinterpret_cast<VOID **>(&Variable), &Size);
  if (Variable == nullptr || !IsDevicePathWellFormed(Variable, Size)) {
    if (Variable != nullptr) {
      PoolFree(Variable);
    }
    return false;
  }
  bool Found = false;
  EFI_DEVICE_PATH_PROTOCOL *Walk = Variable;
  // The instances are tried in the variable's order and the first one with a live interface wins.
  // Each instance is a pool copy that is freed before the next round.
  while (Walk != nullptr && !Found) {
    UINTN InstanceSize = 0;
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Walk, &InstanceSize);
    if (Instance == nullptr) {
      break;
    }
    EFI_HANDLE Handle = LocatePathHandle(ConsoleGuid, Instance);
    VOID *Interface = Handle != nullptr ? ProtocolOf(Handle, ConsoleGuid) : nullptr;
    if (Interface != nullptr) {
      *ConsoleHandle = Handle;
      *ProtocolInterface = Interface;
      // Comparing addresses is enough, since ConnectAllDefaultConsoles passes the global GUID
      // itself.
      if (ConsoleGuid == &gEfiSimpleTextOutProtocolGuid) {
        auto *Out = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *>(Interface);
        // A mode of -1 means none has been set yet. Mode 0 is 80 by 25 characters, which text
        // output devices have to support.
        if (Out->Mode->Mode == -1) {
          Out->SetMode(Out, 0);
        }
      }
      Found = true;
    }
    PoolFree(Instance);
  }
  PoolFree(Variable);
  if (!Found) {
    DEBUG_MSG(DebugLevelError, "[Bds] No valid console instance is found for %s!\n", VariableName);
  }
  return Found;
}

}  // namespace

// Each round finds the deepest handle that exists on the path and connects it with the rest of the
// path, so that its bus driver can create the next child. It ends when nothing of the path remains
// or no further progress is possible. For PciRoot/Pci/Sata the root bridge is connected first,
// then the PCI controller, then the disk.
EFI_STATUS EFIAPI ConnectAlongPath(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath, OUT EFI_HANDLE *MatchingHandle OPTIONAL) {
  const EFI_TPL Tpl = CurrentTpl();
  EFI_HANDLE Previous = nullptr;
  EFI_STATUS Status;
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  do {
    Remaining = DevicePath;
    EFI_HANDLE Handle = nullptr;
    Status = gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Remaining, &Handle);
    if (EFI_ERROR(Status)) {
      break;
    }
    if (Handle == Previous) {
      // No deeper handle appeared: only new drivers can make one.
      Status = Tpl == TPL_APPLICATION ? gDS->Dispatch() : EFI_NOT_FOUND;
      // Dispatch fails with EFI_NOT_FOUND once it has no further driver to start, which is what
      // keeps this loop from running forever.
      if (EFI_ERROR(Status)) {
        break;
      }
      // In a do-while loop this goes to the condition below, and the same handle is then tried
      // again with the new drivers.
      continue;
    }
    Previous = Handle;
    Status = gBS->ConnectController(Handle, nullptr, Remaining, FALSE);
    // No driver took the handle, which need not be an error. If no child appears either, the next
    // round finds the same handle and turns to the dispatcher.
    if (Status == EFI_NOT_FOUND) {
      Status = EFI_SUCCESS;
    }
    // Written in every round that connects a handle, so after a failure it can hold a handle from
    // partway along the path; callers must look at the status first.
    if (MatchingHandle != nullptr) {
      *MatchingHandle = Handle;
    }
  } while (!EFI_ERROR(Status) && !IsDevicePathEnd(Remaining));
  ASSERT_TEXT(EFI_ERROR(Status) || IsDevicePathEnd(Remaining),
              "(((INTN)(RETURN_STATUS)(Status)) < 0) || IsDevicePathEnd (RemainingDevicePath)");
  return Status;
}

// The consoles come first so that there is output during the long pass, and again at the end
// because that pass may have brought up their devices.
VOID EFIAPI ConnectEverything() {
  ConnectAllDefaultConsoles();
  do {
    // The list is built anew in each round: drivers dispatched since the last one may add handles
    // or manage controllers that nothing took before.
    HandleList All(nullptr);
    for (EFI_HANDLE Handle : All) {
      gBS->ConnectController(Handle, nullptr, nullptr, TRUE);
    }
  } while (!EFI_ERROR(gDS->Dispatch()));
  ConnectAllDefaultConsoles();
}

VOID EFIAPI DisconnectEverything() {
  HandleList All(nullptr);
  for (EFI_HANDLE Handle : All) {
    // The result is ignored, as disconnecting a bus can remove child handles that come later in
    // the list, and calls on those simply fail.
    gBS->DisconnectController(Handle, nullptr, nullptr);
  }
}

// Succeeds when at least one instance connects. EFI_UNSUPPORTED means that there is no such
// variable, EFI_NOT_FOUND that it is damaged or none of its devices could be connected.
EFI_STATUS EFIAPI ConnectConsoleVariable(IN UINTN ConsoleIndex) {
  if (ConsoleIndex >= sizeof(ConsoleNames) / sizeof(ConsoleNames[0])) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_DEVICE_PATH_PROTOCOL *Variable = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(ConsoleNames[ConsoleIndex], reinterpret_cast<VOID **>(&Variable), &Size);
  if (Variable == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // A variable an operating system damaged connects nothing, and is left for the user to mend.
  if (!IsDevicePathWellFormed(Variable, Size)) {
    PoolFree(Variable);
    return EFI_NOT_FOUND;
  }
  bool DeviceExists = false;
  EFI_DEVICE_PATH_PROTOCOL *Walk = Variable;
  while (Walk != nullptr) {
    UINTN InstanceSize = 0;
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Walk, &InstanceSize);
    if (Instance == nullptr) {
      break;
    }
    // A USB short-form path names a device rather than a place on a bus, so it goes to the USB
    // hosts. Its failure does not prune the instance.
    if (IsUsbShortNode(Instance)) {
      DeviceExists |= !EFI_ERROR(ConnectUsbHostsForShortPath(Instance));
    } else if (!EFI_ERROR(ConnectInstance(Instance))) {
      DeviceExists = true;
    } else {
      PruneConsoleInstance(ConsoleIndex, Instance);
    }
    PoolFree(Instance);
  }
  PoolFree(Variable);
  return DeviceExists ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI ConnectAllDefaultConsoles() {
  // All three variables are connected before the system table is touched, because
  // UpdateSystemTableConsole merely looks up handles that already exist.
  const bool OutConnected = !EFI_ERROR(ConnectConsoleVariable(ConOut));
  LogPerformanceEntry("ConOutReady", 0);
  const bool InConnected = !EFI_ERROR(ConnectConsoleVariable(ConIn));
  LogPerformanceEntry("ConInReady", 0);
  const bool ErrConnected = !EFI_ERROR(ConnectConsoleVariable(ErrOut));
  LogPerformanceEntry("ErrOutReady", 0);

  bool Changed = UpdateSystemTableConsole(ConsoleNames[ConIn], &gEfiSimpleTextInProtocolGuid, &gST->ConsoleInHandle,
                                          reinterpret_cast<VOID **>(&gST->ConIn));
  Changed |= UpdateSystemTableConsole(ConsoleNames[ConOut], &gEfiSimpleTextOutProtocolGuid, &gST->ConsoleOutHandle,
                                      reinterpret_cast<VOID **>(&gST->ConOut));
  Changed |= UpdateSystemTableConsole(ConsoleNames[ErrOut], &gEfiSimpleTextOutProtocolGuid, &gST->StandardErrorHandle,
                                      reinterpret_cast<VOID **>(&gST->StdErr));
  if (Changed) {
    // The checksum covers the header with its own field taken as zero, so that field is cleared
    // before the calculation.
    gST->Hdr.CRC32 = 0;
    gBS->CalculateCrc32(gST, gST->Hdr.HeaderSize, &gST->Hdr.CRC32);
  }
  return OutConnected || InConnected || ErrConnected ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}
