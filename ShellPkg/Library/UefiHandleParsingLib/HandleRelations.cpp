// How every handle of the database relates to a driver and/or a controller, read from the protocols each handle
// carries and from who opened them by driver or by child controller.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/ComponentName.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/LoadedImage.h>

#include "GuidNameTable.h"

namespace {

// Takes a snapshot of the handle database and gathers relation bits for it in a parallel array.
// Classification visits each protocol on each handle, marks the carrier, then passes the
// protocol's open records on; one record may mark the agent, the controller or the child as well
// as the carrier, so a handle's bits are complete only after the whole walk. Matching filters that
// result by a mask. The child search matches once to find the controller's drivers, then once more
// for each driver, and merges the answers.
constexpr HANDLE_RELATION kControllerBits = HandleRelationController | HandleRelationDevice;
constexpr HANDLE_RELATION kChildBits = HandleRelationChild | HandleRelationDevice;
constexpr HANDLE_RELATION kParentBits = HandleRelationParent | HandleRelationDevice;
constexpr HANDLE_RELATION kBusDriverBits = HandleRelationBusDriver | HandleRelationDeviceDriver;
// Bits 1 to 11 may be asked for; a mask with 0x1 or 0x1000 in it is refused.
constexpr HANDLE_RELATION kValidMask = 0xFFE;

// The relation bit a protocol gives the handle that carries it, or 0.
HANDLE_RELATION ProtocolBit(CONST EFI_GUID *Protocol) {
  const struct {
    CONST EFI_GUID *Guid;
    HANDLE_RELATION Bit;
  } kBits[] = {
      {&gEfiLoadedImageProtocolGuid, HandleRelationImage},
      {&gEfiDriverBindingProtocolGuid, HandleRelationDriverBinding},
      {&kDriverConfiguration2Guid, HandleRelationDriverConfiguration},
      {&kDriverConfigurationGuid, HandleRelationDriverConfiguration},
      {&kDriverDiagnostics2Guid, HandleRelationDriverDiagnostics},
      {&kDriverDiagnosticsGuid, HandleRelationDriverDiagnostics},
      {&gEfiComponentName2ProtocolGuid, HandleRelationComponentName},
      {&gEfiComponentNameProtocolGuid, HandleRelationComponentName},
      {&gEfiDevicePathProtocolGuid, HandleRelationDevice},
  };
  // Both generations of a protocol map to the same bit, so callers can't tell from the bit which
  // one a handle carries.
  for (const auto &Each : kBits) {
    if (GuidEquals(Each.Guid, Protocol)) {
      return Each.Bit;
    }
  }
  return 0;
}

// A view over the caller's two arrays, which it neither copies nor frees: entry N of the types
// belongs to entry N of the handles. Bits are only added, so the order in which records are
// applied doesn't matter.
class RELATIONS {
 public:
  RELATIONS(UINTN Count, EFI_HANDLE *Handles, HANDLE_RELATION *Types)
      : mCount(Count), mHandles(Handles), mTypes(Types) {}

  // A handle outside the database gets nothing.
  void Mark(EFI_HANDLE Handle, HANDLE_RELATION Bits) {
    for (UINTN Index = 0; Index < mCount; ++Index) {
      if (mHandles[Index] == Handle) {
        mTypes[Index] |= Bits;
        return;
      }
    }
  }

 private:
  UINTN mCount;
  EFI_HANDLE *mHandles;
  HANDLE_RELATION *mTypes;
};

BOOLEAN ByDriver(const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
  return (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
}
BOOLEAN ByChild(const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
  return (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0;
}

// What one opening of a protocol on Handle tells about the handles involved.
void ApplyEntry(RELATIONS &Relations, EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Handle,
                const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY &Entry) {
  // Without a controller the question is what the driver manages. If driver D opened a protocol on
  // C both by driver and for child K, then C becomes a controller, D a bus and device driver, and
  // K a child.
  if (Controller == nullptr) {
    if (Entry.AgentHandle != Driver) {
      return;
    }
    if (ByDriver(Entry)) {
      Relations.Mark(Handle, kControllerBits);
      Relations.Mark(Driver, HandleRelationDeviceDriver);
    }
    if (ByChild(Entry)) {
      Relations.Mark(Handle, kControllerBits);
      Relations.Mark(Driver, kBusDriverBits);
      Relations.Mark(Entry.ControllerHandle, kChildBits);
    }
    return;
  }
  // On a handle other than the controller, the one telling record is an opening made on behalf of
  // the controller as child: it makes this handle a parent, whichever driver did it.
  if (Handle != Controller) {
    if (ByChild(Entry) && Entry.ControllerHandle == Controller) {
      Relations.Mark(Handle, kParentBits);
    }
    return;
  }
  // From here on the record lies on the controller itself, and a NULL Driver stands for any agent.
  if (ByDriver(Entry) && (Driver == nullptr || Entry.AgentHandle == Driver)) {
    Relations.Mark(Entry.AgentHandle, HandleRelationDeviceDriver);
  }
  if (ByChild(Entry)) {
    if (Driver == nullptr || Entry.AgentHandle == Driver) {
      Relations.Mark(Entry.ControllerHandle, kChildBits);
    }
    // This lies outside the driver test, so a bus driver on the controller is marked even when
    // another driver was asked about; its children are not.
    Relations.Mark(Entry.AgentHandle, kBusDriverBits);
  }
}

void ClassifyProtocol(RELATIONS &Relations, EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Handle,
                      EFI_GUID *Protocol) {
  // Marked before the open records are fetched, so the protocol's own bit survives when that query
  // fails.
  Relations.Mark(Handle, ProtocolBit(Protocol));
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *Entries = nullptr;
  UINTN EntryCount = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, Protocol, &Entries, &EntryCount))) {
    return;
  }
  // One protocol whose records can be queried is enough, even if nobody has opened it.
  if (Controller != nullptr && Handle == Controller) {
    Relations.Mark(Handle, kControllerBits);
  }
  for (UINTN Index = 0; Index < EntryCount; ++Index) {
    ApplyEntry(Relations, Driver, Controller, Handle, Entries[Index]);
  }
  if (Entries != nullptr) {
    PoolFree(Entries);
  }
}

}  // namespace

EFI_STATUS EFIAPI HandleParsingClassifyHandles(IN EFI_HANDLE DriverBindingHandle OPTIONAL,
                                               IN EFI_HANDLE ControllerHandle OPTIONAL, OUT UINTN *HandleCount,
                                               OUT EFI_HANDLE **HandleBuffer, OUT HANDLE_RELATION **HandleType) {
  // At least one of the two handles is required; ApplyEntry chooses its case by whether there is a
  // controller.
  ASSERT(DriverBindingHandle != nullptr || ControllerHandle != nullptr);
  ASSERT(HandleCount != nullptr && HandleBuffer != nullptr && HandleType != nullptr);
  *HandleCount = 0;
  *HandleBuffer = nullptr;
  *HandleType = nullptr;
  EFI_STATUS Status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, HandleCount, HandleBuffer);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *HandleType = static_cast<HANDLE_RELATION *>(PoolAllocZero(*HandleCount * sizeof(HANDLE_RELATION)));
  // The outputs are reset here, so a failed call leaves the caller nothing to free. After success
  // the caller owns both arrays and frees them with PoolFree.
  if (*HandleType == nullptr) {
    PoolFree(*HandleBuffer);
    *HandleBuffer = nullptr;
    *HandleCount = 0;
    return EFI_OUT_OF_RESOURCES;
  }
  RELATIONS Relations(*HandleCount, *HandleBuffer, *HandleType);
  for (UINTN Index = 0; Index < *HandleCount; ++Index) {
    EFI_HANDLE Handle = (*HandleBuffer)[Index];
    EFI_GUID **Protocols = nullptr;
    UINTN ProtocolCount = 0;
    if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &Protocols, &ProtocolCount))) {
      // The handle keeps its place in the list, with whatever bits the records on other handles
      // give it.
      continue;
    }
    for (UINTN Each = 0; Each < ProtocolCount; ++Each) {
      ClassifyProtocol(Relations, DriverBindingHandle, ControllerHandle, Handle, Protocols[Each]);
    }
    if (Protocols != nullptr) {
      PoolFree(Protocols);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HandleParsingMatchRelations(IN EFI_HANDLE DriverBindingHandle OPTIONAL,
                                              IN EFI_HANDLE ControllerHandle OPTIONAL, IN HANDLE_RELATION Mask,
                                              OUT UINTN *MatchingHandleCount,
                                              OUT EFI_HANDLE **MatchingHandleBuffer OPTIONAL) {
  ASSERT_NOT_NULL(MatchingHandleCount);
  // Tested before the outputs are touched, so a refused call leaves them as they were. A mask with
  // the child bit needs a driver, which is why HandleParsingChildControllers asks driver by
  // driver.
  if ((Mask & ~kValidMask) != 0 || ((Mask & HandleRelationChild) != 0 && DriverBindingHandle == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  *MatchingHandleCount = 0;
  if (MatchingHandleBuffer != nullptr) {
    *MatchingHandleBuffer = nullptr;
  }
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  HANDLE_RELATION *Types = nullptr;
  EFI_STATUS Status = HandleParsingClassifyHandles(DriverBindingHandle, ControllerHandle, &Count, &Handles, &Types);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    // The handle must have all bits of the mask, not just one of them; a mask of 0 therefore
    // matches every handle.
    if ((Types[Index] & Mask) == Mask) {
      ++*MatchingHandleCount;
    }
  }
  if (*MatchingHandleCount == 0) {
    Status = EFI_NOT_FOUND;
  } else if (MatchingHandleBuffer != nullptr) {
    *MatchingHandleBuffer = static_cast<EFI_HANDLE *>(PoolAllocZero((*MatchingHandleCount + 1) * sizeof(EFI_HANDLE)));
    // The buffer has one zeroed slot more than the count, so the list also ends with NULL.
    if (*MatchingHandleBuffer == nullptr) {
      *MatchingHandleCount = 0;
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      UINTN Next = 0;
      for (UINTN Index = 0; Index < Count; ++Index) {
        if ((Types[Index] & Mask) == Mask) {
          (*MatchingHandleBuffer)[Next++] = Handles[Index];
        }
      }
    }
  }
  PoolFree(Handles);
  PoolFree(Types);
  return Status;
}

EFI_STATUS EFIAPI HandleParsingChildControllers(IN EFI_HANDLE ControllerHandle, OUT UINTN *MatchingHandleCount,
                                                OUT EFI_HANDLE **MatchingHandleBuffer OPTIONAL) {
  ASSERT_NOT_NULL(MatchingHandleCount);
  *MatchingHandleCount = 0;
  if (MatchingHandleBuffer != nullptr) {
    *MatchingHandleBuffer = nullptr;
  }
  UINTN DriverCount = 0;
  EFI_HANDLE *Drivers = nullptr;
  // With no driver given, this finds the driver binding handles that opened the controller by
  // driver or for a child. If there are none, EFI_NOT_FOUND goes back to the caller.
  // ControllerHandle must not be NULL, since classification asserts that one of the two is given.
  EFI_STATUS Status = HandleParsingMatchRelations(
      nullptr, ControllerHandle, HandleRelationDriverBinding | HandleRelationDeviceDriver, &DriverCount, &Drivers);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Children are handles of the database, so a list of all of them is room enough; a child that appears
  // after that list was taken waits for the next call.
  EFI_HANDLE *Children = HandleParsingHandlesWithProtocol(nullptr);
  UINTN Room = 0;
  // The length has to be measured before the loop below starts to overwrite the list.
  while (Children != nullptr && Children[Room] != nullptr) {
    ++Room;
  }
  UINTN Found = 0;
  for (UINTN Index = 0; Children != nullptr && Index < DriverCount; ++Index) {
    UINTN ChildCount = 0;
    EFI_HANDLE *DriverChildren = nullptr;
    // A driver without children ends here with EFI_NOT_FOUND and is skipped; a failed match leaves
    // no buffer to free.
    if (EFI_ERROR(
            HandleParsingMatchRelations(Drivers[Index], ControllerHandle, kChildBits, &ChildCount, &DriverChildren))) {
      continue;
    }
    for (UINTN Child = 0; Child < ChildCount; ++Child) {
      BOOLEAN Known = FALSE;
      // The first Found slots already hold results, and the old entries behind them are not read
      // again. A child reported by two drivers is thus listed once.
      for (UINTN Seen = 0; Seen < Found; ++Seen) {
        Known = Known || Children[Seen] == DriverChildren[Child];
      }
      if (!Known && Found < Room) {
        Children[Found++] = DriverChildren[Child];
      }
    }
    PoolFree(DriverChildren);
  }
  PoolFree(Drivers);
  if (Children == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Found never exceeds Room, so this slot is at most the list's own terminator: with 40 handles,
  // index 40 at the furthest.
  Children[Found] = nullptr;
  *MatchingHandleCount = Found;
  // Drivers without any children still mean success, with a count of 0 and a NULL buffer.
  if (MatchingHandleBuffer == nullptr || Found == 0) {
    PoolFree(Children);
  } else {
    *MatchingHandleBuffer = Children;
  }
  return EFI_SUCCESS;
}
