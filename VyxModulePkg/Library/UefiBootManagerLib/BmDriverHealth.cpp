// Before a boot, every driver that reports its health is asked about its controllers; repairs run,
// configuration forms are shown, controllers are reconnected, and a reboot is made when one asks for it.
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/ComponentName.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverHealth.h>
#include <Protocol/FormBrowser2.h>

namespace {

constexpr UINTN RepairDepthLimit = 9;
// Indexed by the status value, so the order has to follow EFI_DRIVER_HEALTH_STATUS.
constexpr const CHAR16 *StateNames[] = {u"Healthy", u"Repair Required",    u"Configuration Required",
                                        u"Failed",  u"Reconnect Required", u"Reboot Required"};
constinit EFI_GUID mDriverHealthFormSetGuid = {
    0x4296d9f4, 0xf6fc, 0x4dde, {0x86, 0x85, 0x8c, 0xe2, 0xd7, 0x9d, 0x90, 0xf0}};

// One answer of one driver. ChildHandle is null when the answer is about the controller itself,
// and both handles are null when it is about the driver as a whole. The record owns MessageList,
// which FreeDriverHealthInfo releases; the handles and the protocol are borrowed.
struct DRIVER_HEALTH_INFO {
  EFI_DRIVER_HEALTH_PROTOCOL *DriverHealth;
  EFI_HANDLE DriverHealthHandle;
  EFI_HANDLE ControllerHandle;
  EFI_HANDLE ChildHandle;
  EFI_DRIVER_HEALTH_HII_MESSAGE *MessageList;
  EFI_HII_HANDLE HiiHandle;
  EFI_DRIVER_HEALTH_STATUS HealthStatus;
};

bool IsBuildGuidZero() {
  const auto *Bytes = reinterpret_cast<const UINT8 *>(&mDriverHealthFormSetGuid);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    if (Bytes[Index] != 0) {
      return false;
    }
  }
  return true;
}

const CHAR16 *StateName(EFI_DRIVER_HEALTH_STATUS Status) {
  // The status comes from a driver, so a value beyond the table gets a name of its own instead of
  // an index past the end.
  return Status < sizeof(StateNames) / sizeof(StateNames[0]) ? StateNames[Status] : u"Unknown";
}

// Asks one (driver, controller, child) and appends a record for an answer that is not an error.
bool Ask(DRIVER_HEALTH_INFO **Records, UINTN *Count, EFI_HANDLE DriverHandle, EFI_DRIVER_HEALTH_PROTOCOL *Health,
         EFI_HANDLE Controller, EFI_HANDLE Child) {
  DRIVER_HEALTH_INFO Record{Health, DriverHandle, Controller, Child, nullptr, nullptr, EfiDriverHealthStatusHealthy};
  // False means that the driver turned the question down, which GetDriverHealthInfo takes as a
  // sign not to ask about children of that controller.
  if (EFI_ERROR(Health->GetHealthStatus(Health, Controller, Child, &Record.HealthStatus, &Record.MessageList,
                                        &Record.HiiHandle))) {
    return false;
  }
  auto *Grown = static_cast<DRIVER_HEALTH_INFO *>(
      PoolRealloc(*Count * sizeof(DRIVER_HEALTH_INFO), (*Count + 1) * sizeof(DRIVER_HEALTH_INFO), *Records));
  ASSERT_TEXT(Grown != nullptr, "*DriverHealthInfo != ((void *) 0)");
  // The array and its count stay as they were, and just the messages of the lost record are freed.
  // The result is still true because the driver did answer.
  if (Grown == nullptr) {
    if (Record.MessageList != nullptr) {
      PoolFree(Record.MessageList);
    }
    return true;
  }
  Grown[*Count] = Record;
  *Records = Grown;
  ++*Count;
  return true;
}

DRIVER_HEALTH_INFO *GetDriverHealthInfo(UINTN *Count) {
  *Count = 0;
  HandleList Drivers(&gEfiDriverHealthProtocolGuid);
  DRIVER_HEALTH_INFO *Records = nullptr;
  for (EFI_HANDLE Driver : Drivers) {
    auto *Health = static_cast<EFI_DRIVER_HEALTH_PROTOCOL *>(ProtocolOf(Driver, &gEfiDriverHealthProtocolGuid));
    EFI_DRIVER_HEALTH_STATUS State = EfiDriverHealthStatusHealthy;
    // With neither controller nor child the question is about the driver as a whole. A driver that
    // cannot answer it is left out.
    if (Health == nullptr || EFI_ERROR(Health->GetHealthStatus(Health, nullptr, nullptr, &State, nullptr, nullptr))) {
      continue;
    }
    if (State != EfiDriverHealthStatusHealthy) {
      Ask(&Records, Count, Driver, Health, nullptr, nullptr);
      continue;
    }
    HandleList All(nullptr);
    for (EFI_HANDLE Controller : All) {
      // Controllers and children come from the same list, since nothing here knows which handle is
      // whose child. The driver sorts them out by returning an error for a pair it does not
      // manage, and a refused controller spares the whole inner loop.
      if (!Ask(&Records, Count, Driver, Health, Controller, nullptr)) {
        continue;
      }
      for (EFI_HANDLE Child : All) {
        Ask(&Records, Count, Driver, Health, Controller, Child);
      }
    }
  }
  return Records;
}

// Accepts the null array that GetDriverHealthInfo returns when there is nothing to report.
void FreeDriverHealthInfo(DRIVER_HEALTH_INFO *Records, UINTN Count) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (Records[Index].MessageList != nullptr) {
      PoolFree(Records[Index].MessageList);
    }
  }
  if (Records != nullptr) {
    PoolFree(Records);
  }
}

// The older component name protocol uses ISO 639 codes such as "eng", the newer one RFC 4646 tags
// such as "en-US", so the variable, the matching rule and the default are switched together. The
// caller frees the result.
CHAR8 *BestLanguage(CHAR8 *Supported, bool Iso639) {
  CHAR8 *Platform = nullptr;
  ReadGlobalVariableToPool(Iso639 ? u"Lang" : u"PlatformLang", reinterpret_cast<VOID **>(&Platform), nullptr);
  // The languages are tried in the order given, the platform's own before the default, and the
  // null pointer ends the argument list.
  CHAR8 *Best = PickBestLanguage(Supported, Iso639 ? PickIso639 : PickRfc4646, Platform != nullptr ? Platform : "",
                                 Iso639 ? "eng" : "en-US", static_cast<CHAR8 *>(nullptr));
  if (Platform != nullptr) {
    PoolFree(Platform);
  }
  return Best;
}

CHAR16 *GetControllerName(EFI_HANDLE DriverHandle, EFI_HANDLE Controller, EFI_HANDLE Child) {
  CHAR16 *Name = nullptr;
  // The older protocol is consulted just when the driver lacks the newer one, not when the newer
  // one fails to give a name.
  if (auto *Two =
          static_cast<EFI_COMPONENT_NAME2_PROTOCOL *>(ProtocolOf(DriverHandle, &gEfiComponentName2ProtocolGuid));
      Two != nullptr) {
    if (CHAR8 *Language = BestLanguage(Two->SupportedLanguages, false); Language != nullptr) {
      Two->GetControllerName(Two, Controller, Child, Language, &Name);
      PoolFree(Language);
    }
  } else if (auto *One =
                 static_cast<EFI_COMPONENT_NAME_PROTOCOL *>(ProtocolOf(DriverHandle, &gEfiComponentNameProtocolGuid));
             One != nullptr) {
    if (CHAR8 *Language = BestLanguage(One->SupportedLanguages, true); Language != nullptr) {
      One->GetControllerName(One, Controller, Child, Language, &Name);
      PoolFree(Language);
    }
  }
  if (Name != nullptr) {
    // The name belongs to the driver, while callers free what they get, so they receive a copy.
    return static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Name), Name));
  }
  // Without a name from the driver the device path stands in, that of the child if there is one.
  // The result can still be null, and callers check before freeing it.
  EFI_HANDLE Named = Child != nullptr ? Child : Controller;
  auto *Path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(ProtocolOf(Named, &gEfiDevicePathProtocolGuid));
  return Path != nullptr ? FormatDevicePathText(Path, FALSE, TRUE) : nullptr;
}

void DisplayHealthMessages(const DRIVER_HEALTH_INFO &Record) {
  if (Record.MessageList == nullptr) {
    return;
  }
  CHAR16 *Controller = GetControllerName(Record.DriverHealthHandle, Record.ControllerHandle, Record.ChildHandle);
  PrintToConOut(u"Controller: %s\n", Controller);
  DEBUG_MSG(DebugLevelInfo, "Controller: %s\n", Controller);
  // An entry with a null HII handle ends the list. Entries with string number 0 carry no text and
  // are skipped.
  for (const EFI_DRIVER_HEALTH_HII_MESSAGE *Message = Record.MessageList; Message->HiiHandle != nullptr; ++Message) {
    if (Message->StringId == 0) {
      continue;
    }
    CHAR16 *Text = HiiLookupString(Message->HiiHandle, Message->StringId, nullptr);
    if (Text != nullptr) {
      PrintToConOut(u"  %s\n", Text);
      DEBUG_MSG(DebugLevelInfo, "  %s\n", Text);
      PoolFree(Text);
    }
  }
  if (Controller != nullptr) {
    PoolFree(Controller);
  }
}

// Handed to a driver's Repair, which calls back with its progress, for instance 3 of 10.
EFI_STATUS EFIAPI RepairNotify(IN UINTN Value, IN UINTN Limit) {
  PrintToConOut(u"[BDS]RepairNotify: %d/%d\n", Value, Limit);
  DEBUG_MSG(DebugLevelInfo, "[BDS]RepairNotify: %d/%d\n", Value, Limit);
  return EFI_SUCCESS;
}

// Shows the driver-health configuration form of the first package list that has it.
void ShowConfigurationForm() {
  EFI_FORM_BROWSER2_PROTOCOL *Browser = nullptr;
  // Without a form browser the user cannot be asked; the repair goes on without the form.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Browser)))) {
    return;
  }
  EFI_HII_HANDLE *Handles = HiiListPackageListHandles();
  // Offers the package lists one at a time, so an error from SendForm moves on to the next list
  // and the first success ends the search. The array ends with a null handle.
  for (EFI_HII_HANDLE *Handle = Handles; Handle != nullptr && *Handle != nullptr; ++Handle) {
    if (!EFI_ERROR(Browser->SendForm(Browser, Handle, 1, &mDriverHealthFormSetGuid, 0, nullptr, nullptr))) {
      break;
    }
  }
  if (Handles != nullptr) {
    PoolFree(Handles);
  }
}

}  // namespace

// Works in two stages. The first repairs and configures until a survey finds neither kind of
// request; the second takes a fresh survey, shows the messages and handles reconnects and reboots.
// RepairDepth counts the nested calls made after reconnects, so an outside caller starts at 0.
VOID BmRepairAllControllers(UINTN RepairDepth) {
  bool Repeat;
  do {
    bool ConfigurationNeeded = false;
    bool RepairSeen = false;
    UINTN Count = 0;
    DRIVER_HEALTH_INFO *Records = GetDriverHealthInfo(&Count);
    for (UINTN Index = 0; Index < Count; ++Index) {
      DRIVER_HEALTH_INFO &Record = Records[Index];
      if (Record.HealthStatus == EfiDriverHealthStatusConfigurationRequired) {
        ConfigurationNeeded = true;
      } else if (Record.HealthStatus == EfiDriverHealthStatusRepairRequired) {
        DisplayHealthMessages(Record);
        // Repair stands first in the condition, so it runs for each such record; just the second
        // query is spared when a form is already due.
        if (!EFI_ERROR(Record.DriverHealth->Repair(Record.DriverHealth, Record.ControllerHandle, Record.ChildHandle,
                                                   RepairNotify)) &&
            !ConfigurationNeeded) {
          // Starts as healthy, so a query that fails without setting it does not bring up the
          // form.
          EFI_DRIVER_HEALTH_STATUS After = EfiDriverHealthStatusHealthy;
          Record.DriverHealth->GetHealthStatus(Record.DriverHealth, Record.ControllerHandle, Record.ChildHandle, &After,
                                               nullptr, nullptr);
          ConfigurationNeeded = After == EfiDriverHealthStatusConfigurationRequired;
        }
        // Set even when Repair fails, so the states are surveyed again.
        RepairSeen = true;
      }
    }
    if (ConfigurationNeeded) {
      ShowConfigurationForm();
    }
    // Each round takes a new survey, because repairs and forms can change the states, so the old
    // records go first.
    FreeDriverHealthInfo(Records, Count);
    Repeat = ConfigurationNeeded || RepairSeen;
  } while (Repeat);

  bool ReconnectNeeded = false;
  bool RebootNeeded = false;
  UINTN Count = 0;
  DRIVER_HEALTH_INFO *Records = GetDriverHealthInfo(&Count);
  for (UINTN Index = 0; Index < Count; ++Index) {
    const DRIVER_HEALTH_INFO &Record = Records[Index];
    DisplayHealthMessages(Record);
    if (Record.HealthStatus == EfiDriverHealthStatusReconnectRequired) {
      // A controller that cannot be disconnected cannot be reconnected either, which leaves a
      // reboot as the way to restart it.
      if (EFI_ERROR(gBS->DisconnectController(Record.ControllerHandle, nullptr, nullptr))) {
        RebootNeeded = true;
      } else {
        gBS->ConnectController(Record.ControllerHandle, nullptr, nullptr, TRUE);
        ReconnectNeeded = true;
      }
    } else if (Record.HealthStatus == EfiDriverHealthStatusRebootRequired) {
      RebootNeeded = true;
    }
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    CHAR16 *Name = GetControllerName(Records[Index].DriverHealthHandle, Records[Index].ControllerHandle,
                                     Records[Index].ChildHandle);
    DEBUG_MSG(DebugLevelInfo, "%02d: %s - %s\n", Index, Name, StateName(Records[Index].HealthStatus));
    if (Name != nullptr) {
      PoolFree(Name);
    }
  }
  FreeDriverHealthInfo(Records, Count);

  if (ReconnectNeeded) {
    // A reconnected controller can report new trouble, so the whole routine runs again one level
    // deeper. Depths 0 to 9 may go on; at depth 10 the error is logged instead, which keeps a
    // driver that asks for a reconnect each time from recursing without end.
    if (RepairDepth > RepairDepthLimit) {
      DEBUG_MSG(DebugLevelError, "[%a:%d] Repair failed after %d retries.\n", "BmRepairAllControllers", __LINE__,
                RepairDepth);
    } else if (!IsBuildGuidZero()) {
      BmRepairAllControllers(RepairDepth + 1);
    }
  }
  // Comes after the nested call, so controllers that were reconnected get their repairs before the
  // restart.
  if (RebootNeeded) {
    DEBUG_MSG(DebugLevelInfo, "[BDS] One of the Driver Health instances requires rebooting.\n");
    gRT->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  }
}
