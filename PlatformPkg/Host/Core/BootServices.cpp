// The boot services table's entries: each enters the machine (timers, the exited check) and hands over to
// the part that owns the service.
#include "Core/Crc32.h"
#include "Core/Machine.h"

#include <cstring>
#include <vector>

namespace hostfw {
namespace {

// The services' signatures carry no context, so the machine is looked up on each call. Returning
// it lets an entry chain straight to the owning part, with EnterBootServices already done by then.
Machine &Enter() {
  Machine &machine = Machine::Current();
  machine.EnterBootServices();
  return machine;
}

// The returned level is the one the caller later hands to RestoreTPL, so it must be passed through
// unchanged.
EFI_TPL EFIAPI RaiseTpl(EFI_TPL newTpl) {
  return Enter().GetEvents().Raise(newTpl);
}
VOID EFIAPI RestoreTpl(EFI_TPL oldTpl) {
  Enter().GetEvents().Restore(oldTpl);
}

EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                EFI_PHYSICAL_ADDRESS *memory) {
  return Enter().GetMemory().AllocatePages(type, memoryType, pages, memory);
}
EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  return Enter().GetMemory().FreePages(memory, pages);
}
// The key handed out here is what the caller later gives to ExitBootServices to show that its map
// is current.
EFI_STATUS EFIAPI GetMemoryMap(UINTN *mapSize, EFI_MEMORY_DESCRIPTOR *map, UINTN *mapKey, UINTN *descriptorSize,
                               UINT32 *descriptorVersion) {
  return Enter().GetMemory().GetMemoryMap(mapSize, map, mapKey, descriptorSize, descriptorVersion);
}
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  return Enter().GetMemory().AllocatePool(type, size, buffer);
}
EFI_STATUS EFIAPI FreePool(VOID *buffer) {
  return Enter().GetMemory().FreePool(buffer);
}

// Shares Create with CreateEventEx; the null before the event is the group, so such an event
// belongs to none.
EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, VOID *context,
                              EFI_EVENT *event) {
  return Enter().GetEvents().Create(type, notifyTpl, notify, context, nullptr, event);
}
EFI_STATUS EFIAPI CreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, CONST VOID *context,
                                CONST EFI_GUID *group, EFI_EVENT *event) {
  return Enter().GetEvents().Create(type, notifyTpl, notify, context, group, event);
}
// The trigger time is in units of 100 ns, whereas Stall takes microseconds.
EFI_STATUS EFIAPI SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime) {
  return Enter().GetEvents().SetTimer(event, type, triggerTime);
}
// On success, index tells the caller which array element ended the wait, so the order of the
// events matters to it.
EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT *events, UINTN *index) {
  return Enter().GetEvents().Wait(count, events, index);
}
EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event) {
  return Enter().GetEvents().Signal(event);
}
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event) {
  return Enter().GetEvents().Close(event);
}
EFI_STATUS EFIAPI CheckEvent(EFI_EVENT event) {
  return Enter().GetEvents().Check(event);
}

// The handle is passed by address because a null handle asks for a new one, which is written back
// through it.
EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                           VOID *interface) {
  return Enter().Protocols().Install(handle, protocol, type, interface);
}
EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol, VOID *oldInterface,
                                             VOID *newInterface) {
  return Enter().Protocols().Reinstall(handle, protocol, oldInterface, newInterface);
}
EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol, VOID *interface) {
  return Enter().Protocols().Uninstall(handle, protocol, interface);
}
// Has its own database method because this older call names no agent or controller, unlike
// OpenProtocol.
EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface) {
  return Enter().Protocols().HandleProtocol(handle, protocol, interface);
}
EFI_STATUS EFIAPI RegisterProtocolNotify(EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  return Enter().Protocols().RegisterNotify(protocol, event, registration);
}
// Fills a buffer the caller supplies, with size counted in bytes; LocateHandleBuffer instead
// returns an allocated array and a count of handles.
EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key, UINTN *size,
                               EFI_HANDLE *buffer) {
  return Enter().Protocols().LocateHandle(type, protocol, key, size, buffer);
}
// Path is both input and output: on success it is moved on to the part of the path that the found
// device does not cover.
EFI_STATUS EFIAPI LocateDevicePath(EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device) {
  return Enter().Protocols().LocateDevicePath(protocol, path, device);
}
EFI_STATUS EFIAPI InstallConfigurationTable(EFI_GUID *guid, VOID *table) {
  return Enter().Tables().Install(guid, table);
}

EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE image, UINTN mapKey) {
  return Enter().ExitBootServices(image, mapKey);
}
// The null check comes before the counter is advanced, so a rejected call uses up no value.
EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *count) {
  Machine &machine = Enter();
  if (count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *count = machine.NextMonotonicCount();
  return EFI_SUCCESS;
}
// Waiting goes through the events part, not straight to a clock, and the caller gets success
// whatever happens there.
EFI_STATUS EFIAPI Stall(UINTN microseconds) {
  Enter().GetEvents().Stall(microseconds);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                               EFI_HANDLE controller, UINT32 attributes) {
  return Enter().Protocols().Open(handle, protocol, interface, agent, controller, attributes);
}
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE handle, EFI_GUID *protocol, EFI_HANDLE agent, EFI_HANDLE controller) {
  return Enter().Protocols().Close(handle, protocol, agent, controller);
}
EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE handle, EFI_GUID *protocol,
                                          EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  return Enter().Protocols().OpenInformation(handle, protocol, entries, count);
}
EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count) {
  return Enter().Protocols().ProtocolsPerHandle(handle, protocols, count);
}
// The array belongs to the caller, who gives it back with FreePool, as PublishConsoleDevices does.
EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *protocol, VOID *key, UINTN *count,
                                     EFI_HANDLE **buffer) {
  return Enter().Protocols().LocateHandleBuffer(type, protocol, key, count, buffer);
}
EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *protocol, VOID *registration, VOID **interface) {
  return Enter().Protocols().LocateProtocol(protocol, registration, interface);
}

// The pairs of a multiple-interface call, up to the NULL protocol.
std::vector<ProtocolDatabase::Pair> ReadPairs(VA_LIST args) {
  // Arguments alternate between protocol and interface: A, x, B, y, NULL gives the pairs (A, x)
  // and (B, y). A leading NULL gives an empty list.
  std::vector<ProtocolDatabase::Pair> pairs;
  for (;;) {
    // The protocol is read in a statement of its own, before its interface. This fixes the order
    // of the two reads, and nothing is read past the terminating NULL, which has no interface.
    auto *guid = VA_ARG(args, EFI_GUID *);
    if (guid == nullptr) {
      return pairs;
    }
    pairs.emplace_back(guid, VA_ARG(args, VOID *));
  }
}

// The argument list is read to its end before the database is called, so InstallMultiple sees the
// complete set at once and no variadic state outlives VA_END.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE *handle, ...) {
  Machine &machine = Enter();
  VA_LIST args;
  VA_START(args, handle);
  const std::vector<ProtocolDatabase::Pair> pairs = ReadPairs(args);
  VA_END(args);
  return machine.Protocols().InstallMultiple(handle, pairs);
}
// Takes the handle by value, unlike its install counterpart, since removal never has to hand back
// a new handle. The caller must end this list with NULL too.
EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...) {
  Machine &machine = Enter();
  VA_LIST args;
  VA_START(args, handle);
  const std::vector<ProtocolDatabase::Pair> pairs = ReadPairs(args);
  VA_END(args);
  return machine.Protocols().UninstallMultiple(handle, pairs);
}

// The checksum is computed in full before it is stored, so crc may point into data. UpdateCrc in
// the console code relies on this: its target field lies inside the header being summed. A zero
// size is an error, not an empty checksum.
EFI_STATUS EFIAPI CalculateCrc32(VOID *data, UINTN size, UINT32 *crc) {
  Enter();
  if (data == nullptr || size == 0 || crc == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *crc = Crc32(data, size);
  return EFI_SUCCESS;
}
// Source and destination may overlap, hence memmove; memcpy would not allow that.
VOID EFIAPI CopyMem(VOID *destination, VOID *source, UINTN length) {
  Enter();
  std::memmove(destination, source, length);
}
// The service takes size before value and memset takes value before size, so the two are swapped
// on purpose.
VOID EFIAPI SetMem(VOID *buffer, UINTN size, UINT8 value) {
  Enter();
  std::memset(buffer, value, size);
}

}  // namespace

// Assigns entries by name, so the order of the lines is free. The table's header is not touched
// here: a checksum over the table holds only when taken after this function has run.
void FillBootServices(EFI_BOOT_SERVICES &table) {
  table.RaiseTPL = RaiseTpl;
  table.RestoreTPL = RestoreTpl;
  table.AllocatePages = AllocatePages;
  table.FreePages = FreePages;
  table.GetMemoryMap = GetMemoryMap;
  table.AllocatePool = AllocatePool;
  table.FreePool = FreePool;
  table.CreateEvent = CreateEvent;
  table.SetTimer = SetTimer;
  table.WaitForEvent = WaitForEvent;
  table.SignalEvent = SignalEvent;
  table.CloseEvent = CloseEvent;
  table.CheckEvent = CheckEvent;
  table.InstallProtocolInterface = InstallProtocolInterface;
  table.ReinstallProtocolInterface = ReinstallProtocolInterface;
  table.UninstallProtocolInterface = UninstallProtocolInterface;
  table.HandleProtocol = HandleProtocol;
  table.RegisterProtocolNotify = RegisterProtocolNotify;
  table.LocateHandle = LocateHandle;
  table.LocateDevicePath = LocateDevicePath;
  table.InstallConfigurationTable = InstallConfigurationTable;
  table.ExitBootServices = ExitBootServices;
  table.GetNextMonotonicCount = GetNextMonotonicCount;
  table.Stall = Stall;
  table.OpenProtocol = OpenProtocol;
  table.CloseProtocol = CloseProtocol;
  table.OpenProtocolInformation = OpenProtocolInformation;
  table.ProtocolsPerHandle = ProtocolsPerHandle;
  table.LocateHandleBuffer = LocateHandleBuffer;
  table.LocateProtocol = LocateProtocol;
  table.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  table.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
  table.CalculateCrc32 = CalculateCrc32;
  table.CopyMem = CopyMem;
  table.SetMem = SetMem;
  // Although added to the table later than CreateEvent, this entry ends in the same Create call
  // and differs only in passing a group.
  table.CreateEventEx = CreateEventEx;
  // Runs last on the same table, so an entry it sets would replace one assigned above.
  FillImageServices(table);
}

}  // namespace hostfw
