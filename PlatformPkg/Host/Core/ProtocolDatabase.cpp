/*
 * Keeps the handles with their interfaces, the open records on each interface, and the
 * registrations waiting for a protocol to appear. An install enters the handle's own list and the
 * per-protocol list, which must stay in step, and then queues itself on matching registrations and
 * signals their events. Removal and replacement first go through DisconnectUsers, which calls the
 * driver-model hooks. Those hooks can change the database, so records are looked up again
 * afterwards. A handle goes away with its last interface.
 */
#include "Core/ProtocolDatabase.h"

#include "Core/DevicePath.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace hostfw {
namespace {

constexpr std::uintptr_t kHandleTokens = 0x00000A0000000000;
constexpr std::uintptr_t kRegistrationTokens = 0x00000C0000000000;
constexpr UINT32 kNonDriverOpens =
    EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL | EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_TEST_PROTOCOL;

// Holds the level at TPL_NOTIFY while the database changes, so notifications run once it is consistent.
// While an exception unwinds (an Exit, the end of the run) the level drops without running any.
class NotifyLevel {
 public:
  // Taking the maximum keeps a caller that is already above TPL_NOTIFY at its own level, since
  // raising must never lower it.
  explicit NotifyLevel(Events &events)
      : events_(events),
        old_(events.Raise(std::max(events.Current(), TPL_NOTIFY))),
        exceptions_(std::uncaught_exceptions()) {}
  ~NotifyLevel() {
    // The count is compared with the one at construction, not with zero, so a guard created while
    // another exception is already unwinding still restores normally.
    if (std::uncaught_exceptions() > exceptions_) {
      events_.DropTo(old_);
    } else {
      events_.Restore(old_);
    }
  }
  NotifyLevel(const NotifyLevel &) = delete;
  NotifyLevel &operator=(const NotifyLevel &) = delete;

 private:
  Events &events_;
  EFI_TPL old_;
  int exceptions_;
};

}  // namespace

ProtocolDatabase::ProtocolDatabase(Events &events, Memory &memory)
    : events_(events), memory_(memory), handles_(kHandleTokens), registrations_(kRegistrationTokens) {}

// Either hook may be left empty. Without the disconnect hook, an interface held by a driver cannot
// be taken from it; without the other, reconnecting is skipped.
void ProtocolDatabase::SetDriverModel(Disconnect disconnect, Connect reconnect) {
  disconnect_ = std::move(disconnect);
  reconnect_ = std::move(reconnect);
}

const EFI_GUID *ProtocolDatabase::Intern(const EFI_GUID &guid) {
  // Set elements do not move when others are added, so the address stays good. A GUID seen before
  // yields its existing element.
  return &*guids_.insert(guid).first;
}

// The pointer lasts only until the handle's interface list changes, so look it up again after
// anything that may install, uninstall or call a driver.
ProtocolDatabase::Interface *ProtocolDatabase::FindInterface(EFI_HANDLE handle, const EFI_GUID &protocol) {
  Handle *record = handles_.Find(handle);
  if (record == nullptr) {
    return nullptr;
  }
  for (Interface &interface : record->protocols) {
    if (SameGuid(*interface.guid, protocol)) {
      return &interface;
    }
  }
  return nullptr;
}

// Null means either that the protocol is absent or that it was installed with a null interface;
// FindInterface tells the two apart.
VOID *ProtocolDatabase::InterfaceOf(EFI_HANDLE handle, const EFI_GUID &protocol) {
  Interface *interface = FindInterface(handle, protocol);
  return interface == nullptr ? nullptr : interface->interface;
}

std::vector<EFI_HANDLE> ProtocolDatabase::Handles() const {
  std::vector<EFI_HANDLE> all;
  for (const auto &[token, record] : handles_) {
    all.push_back(const_cast<EFI_HANDLE>(token));
  }
  return all;
}

std::vector<EFI_HANDLE> ProtocolDatabase::HandlesWith(const EFI_GUID &protocol) const {
  auto it = byProtocol_.find(protocol);
  return it == byProtocol_.end() ? std::vector<EFI_HANDLE>{} : it->second;
}

std::vector<ProtocolDatabase::Interface> ProtocolDatabase::InterfacesOf(EFI_HANDLE handle) const {
  const Handle *record = handles_.Find(handle);
  return record == nullptr ? std::vector<Interface>{} : record->protocols;
}

EFI_STATUS ProtocolDatabase::Install(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                     VOID *interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  if (*handle != nullptr) {
    if (!IsHandle(*handle)) {
      return EFI_INVALID_PARAMETER;
    }
    // A handle carries a protocol at most once, which lets FindInterface stop at the first match.
    if (FindInterface(*handle, *protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    *handle = handles_.Add(Handle{});
  }
  // Both lists are updated before the notification, so a handler that runs at once already finds
  // the interface.
  handles_.Find(*handle)->protocols.push_back(Interface{Intern(*protocol), interface, {}});
  byProtocol_[*protocol].push_back(*handle);
  NotifyInstalled(*protocol, *handle, interface);
  return EFI_SUCCESS;
}

void ProtocolDatabase::NotifyInstalled(const EFI_GUID &guid, EFI_HANDLE handle, VOID *interface) {
  std::vector<EFI_EVENT> signal;
  for (auto &[token, registration] : registrations_) {
    if (SameGuid(*registration.guid, guid)) {
      registration.fresh.emplace_back(handle, interface);
      // Events are gathered first and signalled after the walk, because a notification function
      // may add or remove registrations while the table is being iterated.
      signal.push_back(registration.event);
    }
  }
  for (EFI_EVENT event : signal) {
    events_.Signal(event);
  }
}

EFI_STATUS ProtocolDatabase::InstallMultiple(EFI_HANDLE *handle, const std::vector<Pair> &pairs) {
  if (handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Holds notifications until all pairs are in place or the failed set has been taken back.
  NotifyLevel level(events_);
  const EFI_HANDLE original = *handle;
  EFI_STATUS status = EFI_SUCCESS;
  std::size_t installed = 0;
  for (; installed < pairs.size(); ++installed) {
    const auto &[guid, interface] = pairs[installed];
    if (guid != nullptr && SameGuid(*guid, gEfiDevicePathProtocolGuid) && interface != nullptr) {
      // A second handle with the same device path would make the path ambiguous.
      auto *path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(interface);
      EFI_HANDLE existing = nullptr;
      // The path is advanced past the part that matched, so an end node means the whole path
      // already belongs to a handle. A local pointer is used to leave the caller's pair unchanged.
      if (LocateDevicePath(&gEfiDevicePathProtocolGuid, &path, &existing) == EFI_SUCCESS && IsEndNode(path)) {
        status = EFI_ALREADY_STARTED;
        break;
      }
    }
    status = Install(handle, guid, EFI_NATIVE_INTERFACE, interface);
    if (EFI_ERROR(status)) {
      break;
    }
  }
  if (EFI_ERROR(status)) {
    // On failure the counter is the index of the pair that failed, so the decrement starts at the
    // last one installed. If the pair at index 2 fails, 1 and then 0 are removed, which also
    // removes a handle created here.
    while (installed-- > 0) {
      Uninstall(*handle, pairs[installed].first, pairs[installed].second);
    }
    *handle = original;
  }
  return status;
}

// Disconnects every driver that holds the interface BY_DRIVER and drops the plain opens; when a driver
// refuses, or opens remain that only their owners may close, everything is reconnected and access denied.
EFI_STATUS ProtocolDatabase::DisconnectUsers(EFI_HANDLE handle, const EFI_GUID &protocol) {
  EFI_STATUS status = EFI_SUCCESS;
  for (;;) {
    Interface *interface = FindInterface(handle, protocol);
    if (interface == nullptr) {
      return EFI_NOT_FOUND;
    }
    auto driver = std::find_if(interface->opens.begin(), interface->opens.end(), [](const OpenRecord &open) {
      return (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    });
    if (driver == interface->opens.end()) {
      break;
    }
    // Saved before the call, since the hook may erase the record the iterator points to.
    const EFI_HANDLE agent = driver->agent;
    status = disconnect_ ? disconnect_(handle, agent, nullptr) : EFI_UNSUPPORTED;
    interface = FindInterface(handle, protocol);
    if (interface == nullptr) {
      return EFI_NOT_FOUND;
    }
    // Requiring the record to be gone guarantees progress: each further pass starts with this
    // driver no longer holding the interface.
    const bool stillOpen = std::any_of(interface->opens.begin(), interface->opens.end(), [&](const OpenRecord &o) {
      return o.agent == agent && (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    });
    if (EFI_ERROR(status) || stillOpen) {
      status = EFI_ACCESS_DENIED;
      break;
    }
  }
  Interface *interface = FindInterface(handle, protocol);
  if (!EFI_ERROR(status)) {
    std::erase_if(interface->opens, [](const OpenRecord &open) { return (open.attributes & kNonDriverOpens) != 0; });
  }
  // Child-controller and plain EXCLUSIVE records survive the erase. With one GET_PROTOCOL and one
  // BY_CHILD_CONTROLLER open, the first is dropped and the second still causes the denial.
  if (EFI_ERROR(status) || !interface->opens.empty()) {
    if (reconnect_) {
      reconnect_(handle);
    }
    return EFI_ACCESS_DENIED;
  }
  return EFI_SUCCESS;
}

// The handle must exist, as its record is used unchecked. Once the last interface is gone the
// token stops being valid, so callers must not rely on the handle afterwards.
void ProtocolDatabase::RemoveInterface(EFI_HANDLE handle, const EFI_GUID &protocol) {
  Handle *record = handles_.Find(handle);
  std::erase_if(record->protocols, [&](const Interface &interface) { return SameGuid(*interface.guid, protocol); });
  auto &list = byProtocol_[protocol];
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
  if (record->protocols.empty()) {
    handles_.Remove(handle);
  }
}

EFI_STATUS ProtocolDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *interface) {
  if (!IsHandle(handle) || protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Interface *record = FindInterface(handle, *protocol);
  // The pointer must equal the installed one, so a caller with an outdated interface cannot remove
  // its replacement.
  if (record == nullptr || record->interface != interface) {
    return EFI_NOT_FOUND;
  }
  const EFI_STATUS status = DisconnectUsers(handle, *protocol);
  if (EFI_ERROR(status)) {
    return status;
  }
  RemoveInterface(handle, *protocol);
  return EFI_SUCCESS;
}

void ProtocolDatabase::UninstallForced(EFI_HANDLE handle, const EFI_GUID &protocol) {
  Interface *record = FindInterface(handle, protocol);
  if (record == nullptr) {
    return;
  }
  // The second lookup matters because Uninstall can also fail when a hook has already removed the
  // interface, and perhaps the handle with it.
  if (EFI_ERROR(Uninstall(handle, &protocol, record->interface)) && FindInterface(handle, protocol) != nullptr) {
    RemoveInterface(handle, protocol);
  }
}

EFI_STATUS ProtocolDatabase::UninstallMultiple(EFI_HANDLE handle, const std::vector<Pair> &pairs) {
  // Checked first, so that a failure part-way can always put back what was removed on the same handle.
  for (const auto &[guid, interface] : pairs) {
    const Interface *record = guid == nullptr ? nullptr : FindInterface(handle, *guid);
    if (record == nullptr || record->interface != interface) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // Removing a protocol may stop the drivers that hold it, and their Stop runs at the caller's level (it
  // raises to TPL_CALLBACK as it likes): only putting back what was removed holds notifications off.
  for (std::size_t removed = 0; removed < pairs.size(); ++removed) {
    if (EFI_ERROR(Uninstall(handle, pairs[removed].first, pairs[removed].second))) {
      NotifyLevel level(events_);
      // If the third of three pairs is refused, the first two are installed again in order. They
      // go to the end of the handle's list, and registrations for them are signalled anew.
      for (std::size_t i = 0; i < removed; ++i) {
        EFI_HANDLE same = handle;
        Install(&same, pairs[i].first, EFI_NATIVE_INTERFACE, pairs[i].second);
      }
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, VOID *oldInterface,
                                       VOID *newInterface) {
  if (!IsHandle(handle) || protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Interface *record = FindInterface(handle, *protocol);
  if (record == nullptr || record->interface != oldInterface) {
    return EFI_NOT_FOUND;
  }
  const EFI_STATUS status = DisconnectUsers(handle, *protocol);
  if (EFI_ERROR(status)) {
    return status;
  }
  // Looked up again because disconnecting drivers may have moved the record. Success from
  // DisconnectUsers means it is still there.
  FindInterface(handle, *protocol)->interface = newInterface;
  NotifyInstalled(*protocol, handle, newInterface);
  // Drivers are reconnected only after the new pointer is stored, so they bind to the new
  // interface.
  if (reconnect_) {
    reconnect_(handle);
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  // The queue of a new registration starts empty, so it reports later installations and not
  // interfaces that are already present.
  if (protocol == nullptr || registration == nullptr || !events_.IsEvent(event)) {
    return EFI_INVALID_PARAMETER;
  }
  *registration = registrations_.Add(Registration{Intern(*protocol), event, {}});
  return EFI_SUCCESS;
}

void ProtocolDatabase::ForgetEvent(EFI_EVENT event) {
  std::vector<const void *> gone;
  for (const auto &[token, registration] : registrations_) {
    if (registration.event == event) {
      gone.push_back(token);
    }
  }
  // Removal waits until the walk is over, as erasing inside it would disturb the iteration.
  for (const void *token : gone) {
    registrations_.Remove(token);
  }
}

void ProtocolDatabase::CloseOpensBy(EFI_HANDLE agent) {
  for (auto &[token, record] : handles_) {
    for (Interface &interface : record.protocols) {
      // Only the agent is compared; records that name this handle as controller stay.
      std::erase_if(interface.opens, [&](const OpenRecord &open) { return open.agent == agent; });
    }
  }
}

EFI_STATUS ProtocolDatabase::AllocateCopy(const void *data, std::size_t size, void **out) {
  const EFI_STATUS status = memory_.AllocatePool(EfiBootServicesData, size, out);
  // An empty vector may have a null data pointer, so nothing is copied for size zero.
  if (!EFI_ERROR(status) && size != 0) {
    std::memcpy(*out, data, size);
  }
  return status;
}

}  // namespace hostfw
