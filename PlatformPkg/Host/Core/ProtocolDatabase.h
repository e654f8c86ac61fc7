// The handle and protocol database with its open-protocol records and protocol notifications. Handles are
// opaque tokens; the driver model plugs in through two hooks, since uninstalling or reinstalling an
// interface in use disconnects its drivers and reconnects them when that fails.
#pragma once

#include <Uefi.h>

#include "Core/Events.h"
#include "Core/Guid.h"
#include "Core/Memory.h"
#include "Core/TokenTable.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace hostfw {

class ProtocolDatabase {
 public:
  struct OpenRecord {
    EFI_HANDLE agent;
    EFI_HANDLE controller;
    UINT32 attributes;
    UINT32 count;
  };
  struct Interface {
    const EFI_GUID *guid;  // interned: stable for the machine's life, as ProtocolsPerHandle hands it out
    VOID *interface;
    std::vector<OpenRecord> opens;
  };
  using Pair = std::pair<EFI_GUID *, VOID *>;

  using Disconnect = std::function<EFI_STATUS(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child)>;
  using Connect = std::function<void(EFI_HANDLE controller)>;

  ProtocolDatabase(Events &events, Memory &memory);

  void SetDriverModel(Disconnect disconnect, Connect reconnect);
  // The agent that HandleProtocol opens for: the firmware's own image.
  void SetFirmwareAgent(EFI_HANDLE agent) { firmwareAgent_ = agent; }

  EFI_STATUS Install(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type, VOID *interface);
  EFI_STATUS InstallMultiple(EFI_HANDLE *handle, const std::vector<Pair> &pairs);
  EFI_STATUS Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *oldInterface, VOID *newInterface);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *interface);
  EFI_STATUS UninstallMultiple(EFI_HANDLE handle, const std::vector<Pair> &pairs);
  EFI_STATUS RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, VOID **registration);

  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface);
  EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                  EFI_HANDLE controller, UINT32 attributes);
  EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent, EFI_HANDLE controller);
  EFI_STATUS OpenInformation(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries,
                             UINTN *count);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count);

  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key, UINTN *size,
                          EFI_HANDLE *buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key, UINTN *count,
                                EFI_HANDLE **buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface);
  EFI_STATUS LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device);

  // For the machine's own parts.
  bool IsHandle(EFI_HANDLE handle) const { return handles_.Find(handle) != nullptr; }
  Interface *FindInterface(EFI_HANDLE handle, const EFI_GUID &protocol);
  VOID *InterfaceOf(EFI_HANDLE handle, const EFI_GUID &protocol);
  std::vector<EFI_HANDLE> Handles() const;
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &protocol) const;
  // Every interface of the handle, in installation order (copies: callers may call out while walking).
  std::vector<Interface> InterfacesOf(EFI_HANDLE handle) const;
  void ForgetEvent(EFI_EVENT event);
  // Drops every open record an agent holds (an image being unloaded).
  void CloseOpensBy(EFI_HANDLE agent);
  // Uninstalls as Uninstall does, but takes the interface away even when its opens deny that: for
  // interfaces whose memory goes away with their owner.
  void UninstallForced(EFI_HANDLE handle, const EFI_GUID &protocol);

 private:
  struct Handle {
    std::vector<Interface> protocols;
  };
  struct Registration {
    const EFI_GUID *guid;
    EFI_EVENT event;
    std::deque<std::pair<EFI_HANDLE, VOID *>> fresh;  // installations not yet located
  };

  const EFI_GUID *Intern(const EFI_GUID &guid);
  void NotifyInstalled(const EFI_GUID &guid, EFI_HANDLE handle, VOID *interface);
  EFI_STATUS DisconnectUsers(EFI_HANDLE handle, const EFI_GUID &protocol);
  void RemoveInterface(EFI_HANDLE handle, const EFI_GUID &protocol);
  std::vector<EFI_HANDLE> Search(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key);
  EFI_STATUS AllocateCopy(const void *data, std::size_t size, void **out);

  Events &events_;
  Memory &memory_;
  TokenTable<Handle> handles_;
  TokenTable<Registration> registrations_;
  std::set<EFI_GUID, GuidLess> guids_;
  std::map<EFI_GUID, std::vector<EFI_HANDLE>, GuidLess> byProtocol_;  // in installation order
  Disconnect disconnect_;
  Connect reconnect_;
  EFI_HANDLE firmwareAgent_ = nullptr;
};

}  // namespace hostfw
