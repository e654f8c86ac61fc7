// OpenProtocol and CloseProtocol with their exclusivity rules, and the queries over open records.
#include "Core/ProtocolDatabase.h"

#include <algorithm>

namespace hostfw {
namespace {

// The whole value is matched, not single bits, so BY_DRIVER with EXCLUSIVE is the one combination
// let through. Zero, or GET_PROTOCOL joined with TEST_PROTOCOL, is refused.
bool IsOpenAttribute(UINT32 attributes) {
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      return true;
    default:
      return false;
  }
}

}  // namespace

EFI_STATUS ProtocolDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface) {
  // The controller is null, so repeated calls for one interface match the same record in Open and
  // raise its count instead of adding records.
  return Open(handle, protocol, interface, firmwareAgent_, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS ProtocolDatabase::Open(EFI_HANDLE handle, const EFI_GUID *protocol, VOID **interface, EFI_HANDLE agent,
                                  EFI_HANDLE controller, UINT32 attributes) {
  if (protocol == nullptr || !IsOpenAttribute(attributes)) {
    return EFI_INVALID_PARAMETER;
  }
  // A test open hands back no interface, so it alone may pass a null pointer here.
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!IsHandle(handle)) {
    return EFI_INVALID_PARAMETER;
  }
  const bool needsAgent = (attributes & (EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER | EFI_OPEN_PROTOCOL_BY_DRIVER |
                                         EFI_OPEN_PROTOCOL_EXCLUSIVE)) != 0;
  const bool needsController =
      (attributes & (EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER | EFI_OPEN_PROTOCOL_BY_DRIVER)) != 0;
  // EXCLUSIVE on its own needs a valid agent but no controller; the driver and child opens need
  // both.
  if ((needsAgent && !IsHandle(agent)) || (needsController && !IsHandle(controller))) {
    return EFI_INVALID_PARAMETER;
  }
  if (attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER && handle == controller) {
    return EFI_INVALID_PARAMETER;
  }
  // Cleared before the lookup, so a caller that is told unsupported or access denied is left with
  // null. The parameter errors above leave the pointer as it was.
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    *interface = nullptr;
  }
  Interface *record = FindInterface(handle, *protocol);
  if (record == nullptr) {
    return EFI_UNSUPPORTED;
  }

  // Each pass judges the open records afresh. A further pass follows only when an exclusive open
  // has made a driver let go, since the disconnect may have changed the list.
  for (;;) {
    bool byDriver = false;
    bool exclusive = false;
    for (OpenRecord &open : record->opens) {
      const bool sameOpen = open.agent == agent && open.attributes == attributes && open.controller == controller;
      if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
        byDriver = true;
        // The controller is not compared: the same driver asking again with the same attributes
        // gets EFI_ALREADY_STARTED for any controller, with the interface filled in and the count
        // unchanged.
        if (open.agent == agent && open.attributes == attributes) {
          if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
            *interface = record->interface;
          }
          return EFI_ALREADY_STARTED;
        }
      }
      if ((open.attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0) {
        // Exclusive records never gain a count. A second EXCLUSIVE open, even by the same agent,
        // goes on to the denial below.
        exclusive = true;
      } else if (sameOpen) {
        ++open.count;
        if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
          *interface = record->interface;
        }
        return EFI_SUCCESS;
      }
    }
    // The comparison is for BY_DRIVER alone. If driver A holds the interface BY_DRIVER, driver B
    // is denied with BY_DRIVER, but with BY_DRIVER and EXCLUSIVE it goes on to have A
    // disconnected.
    if (attributes == EFI_OPEN_PROTOCOL_BY_DRIVER && (exclusive || byDriver)) {
      return EFI_ACCESS_DENIED;
    }
    if ((attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0) {
      if (exclusive) {
        return EFI_ACCESS_DENIED;
      }
      if (byDriver) {
        // An exclusive open takes the interface from the drivers that hold it, or is denied.
        auto driver = std::find_if(record->opens.begin(), record->opens.end(), [](const OpenRecord &open) {
          return (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
        });
        // Copied out because the disconnect can change the list and leave the iterator dangling.
        const EFI_HANDLE holder = driver->agent;
        const EFI_STATUS status = disconnect_ ? disconnect_(handle, holder, nullptr) : EFI_UNSUPPORTED;
        // The hook may remove the interface or move its storage, so the old pointer must not be
        // used after the call.
        record = FindInterface(handle, *protocol);
        if (record == nullptr) {
          return EFI_UNSUPPORTED;
        }
        // A success status is not enough: the driver's record must be gone too. Otherwise the next
        // pass would find the same holder again and the loop might not end.
        const bool released = std::none_of(record->opens.begin(), record->opens.end(), [&](const OpenRecord &o) {
          return o.agent == holder && (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
        });
        if (EFI_ERROR(status) || !released) {
          return EFI_ACCESS_DENIED;
        }
        continue;
      }
    }
    break;
  }

  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    *interface = record->interface;
  }
  if (agent != nullptr) {  // an open without an agent leaves no record to close
    record->opens.push_back(OpenRecord{agent, controller, attributes, 1});
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::Close(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                   EFI_HANDLE controller) {
  // A null controller is accepted, because opens made without one are recorded that way.
  if (protocol == nullptr || !IsHandle(handle) || !IsHandle(agent) ||
      (controller != nullptr && !IsHandle(controller))) {
    return EFI_INVALID_PARAMETER;
  }
  Interface *record = FindInterface(handle, *protocol);
  if (record == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Attributes and count play no part, so one Close ends every open of this agent and controller
  // pair. A GET_PROTOCOL record with count 3 and a BY_CHILD_CONTROLLER record for the same pair go
  // together.
  const std::size_t removed = std::erase_if(
      record->opens, [&](const OpenRecord &open) { return open.agent == agent && open.controller == controller; });
  return removed == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::OpenInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                             EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  if (protocol == nullptr || entries == nullptr || count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Interface *record = FindInterface(handle, *protocol);
  if (record == nullptr) {
    return EFI_NOT_FOUND;
  }
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> list;
  for (const OpenRecord &open : record->opens) {
    list.push_back({open.agent, open.controller, open.attributes, open.count});
  }
  // At least one entry's room, so that an empty answer is still a pool buffer to free.
  const std::size_t size = std::max<std::size_t>(list.size(), 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY);
  // The list is padded to match the size, or the copy would read past its end. With no opens, one
  // zeroed entry is copied and the count is still 0.
  list.resize(std::max<std::size_t>(list.size(), 1));
  const EFI_STATUS status = AllocateCopy(list.data(), size, reinterpret_cast<void **>(entries));
  if (EFI_ERROR(status)) {
    return status;
  }
  *count = record->opens.size();
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count) {
  if (!IsHandle(handle) || protocols == nullptr || count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<const EFI_GUID *> guids;
  // Find cannot return null here, as IsHandle has just found the same handle.
  for (const Interface &interface : handles_.Find(handle)->protocols) {
    guids.push_back(interface.guid);
  }
  // Only the array of pointers is copied to the pool. The GUIDs it points to stay owned by the
  // database, so the caller frees the array alone.
  const EFI_STATUS status =
      AllocateCopy(guids.data(), guids.size() * sizeof(EFI_GUID *), reinterpret_cast<void **>(protocols));
  if (EFI_ERROR(status)) {
    return status;
  }
  *count = guids.size();
  return EFI_SUCCESS;
}

}  // namespace hostfw
