// The searches of the protocol database: LocateHandle, LocateHandleBuffer, LocateProtocol, LocateDevicePath.
#include "Core/DevicePath.h"
#include "Core/ProtocolDatabase.h"

#include <cstring>

namespace hostfw {

// The handles a search finds; a ByRegisterNotify search peeks at the next fresh installation only.
std::vector<EFI_HANDLE> ProtocolDatabase::Search(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key) {
  // AllHandles and ByProtocol return whole lists; a notification search yields one handle at most.
  switch (type) {
    case AllHandles:
      return Handles();
    case ByProtocol:
      return HandlesWith(*protocol);
    case ByRegisterNotify: {
      // The result of Find is used unchecked, so key must name a known registration before Search
      // is called; LocateHandle tests that. Queued entries whose handle has since vanished are
      // dropped from the front, but the live one found stays queued.
      auto &fresh = registrations_.Find(key)->fresh;
      while (!fresh.empty() && !IsHandle(fresh.front().first)) {
        fresh.pop_front();
      }
      return fresh.empty() ? std::vector<EFI_HANDLE>{} : std::vector<EFI_HANDLE>{fresh.front().first};
    }
  }
  return {};
}

EFI_STATUS ProtocolDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key, UINTN *size,
                                          EFI_HANDLE *buffer) {
  // Search types after ByProtocol are refused. A null buffer is accepted with a size of zero,
  // which is how LocateHandleBuffer asks for the size.
  if (size == nullptr || (*size != 0 && buffer == nullptr) || type > ByProtocol) {
    return EFI_INVALID_PARAMETER;
  }
  if ((type == ByProtocol && protocol == nullptr) ||
      (type == ByRegisterNotify && registrations_.Find(key) == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  const std::vector<EFI_HANDLE> found = Search(type, protocol, key);
  if (found.empty()) {
    return EFI_NOT_FOUND;
  }
  const UINTN needed = found.size() * sizeof(EFI_HANDLE);
  // Sizes are in bytes: with 8-byte handles, three matches need 24, so a caller offering 16 gets
  // 24 back and no handles. A notification entry is still queued then, and the retry finds it.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(buffer, found.data(), needed);
  *size = needed;
  // The entry is consumed only after its handle was delivered. Search has removed the stale ones
  // ahead of it, so the front is the one just copied.
  if (type == ByRegisterNotify) {
    registrations_.Find(key)->fresh.pop_front();
  }
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, VOID *key,
                                                UINTN *count, EFI_HANDLE **buffer) {
  if (count == nullptr || buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *count = 0;
  *buffer = nullptr;
  UINTN size = 0;
  // With a size of zero, any match gives EFI_BUFFER_TOO_SMALL. Every other status is passed on,
  // EFI_NOT_FOUND included, with the count zero and the buffer null.
  EFI_STATUS status = LocateHandle(type, protocol, key, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) {
    return status;
  }
  status = memory_.AllocatePool(EfiBootServicesData, size, reinterpret_cast<void **>(buffer));
  if (EFI_ERROR(status)) {
    *buffer = nullptr;
    return status;
  }
  // This pass fills the pool block, which the caller owns on success. In a notification search it
  // is also the pass that takes the entry off the queue.
  status = LocateHandle(type, protocol, key, &size, *buffer);
  if (EFI_ERROR(status)) {
    memory_.FreePool(*buffer);
    *buffer = nullptr;
    return status;
  }
  *count = size / sizeof(EFI_HANDLE);
  return EFI_SUCCESS;
}

EFI_STATUS ProtocolDatabase::LocateProtocol(const EFI_GUID *protocol, VOID *registration, VOID **interface) {
  if (protocol == nullptr || interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *interface = nullptr;
  if (registration != nullptr) {
    Registration *record = registrations_.Find(registration);
    if (record == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // Each entry is popped before it is tested, so a stale one is not met again. It counts only if
    // the handle still has this protocol with the same interface that was queued.
    while (!record->fresh.empty()) {
      const auto [handle, candidate] = record->fresh.front();
      record->fresh.pop_front();
      if (InterfaceOf(handle, *protocol) == candidate && FindInterface(handle, *protocol) != nullptr) {
        *interface = candidate;
        return EFI_SUCCESS;
      }
    }
    return EFI_NOT_FOUND;
  }
  const std::vector<EFI_HANDLE> handles = HandlesWith(*protocol);
  if (handles.empty()) {
    return EFI_NOT_FOUND;
  }
  *interface = InterfaceOf(handles.front(), *protocol);
  return EFI_SUCCESS;
}

// The handle with the protocol whose device path is the longest prefix of the caller's; the caller's
// pointer moves past the matched part.
EFI_STATUS ProtocolDatabase::LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path,
                                              EFI_HANDLE *device) {
  if (protocol == nullptr || path == nullptr || *path == nullptr || device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // This size bounds the comparisons below.
  const std::optional<std::size_t> sourceSize = DevicePathPrefixSize(*path);
  if (!sourceSize) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE best = nullptr;
  std::size_t bestSize = 0;
  for (EFI_HANDLE handle : HandlesWith(*protocol)) {
    const auto *candidate =
        static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(InterfaceOf(handle, gEfiDevicePathProtocolGuid));
    if (candidate == nullptr) {
      continue;
    }
    const std::optional<std::size_t> size = DevicePathPrefixSize(candidate);
    // A candidate longer than the source cannot be a prefix, and memcmp would read too far. With
    // matches of 12, 30 and 20 bytes in that order, 12 is taken, 30 replaces it and 20 is skipped;
    // on a tie the earlier handle stays. Testing best lets a match of size zero be the first one
    // taken.
    if (!size || *size > *sourceSize || (best != nullptr && *size <= bestSize)) {
      continue;
    }
    if (std::memcmp(candidate, *path, *size) == 0) {
      best = handle;
      bestSize = *size;
    }
  }
  // Neither output has been written yet, so a failed search leaves the caller's path and device as
  // they were.
  if (best == nullptr) {
    return EFI_NOT_FOUND;
  }
  *device = best;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<UINT8 *>(*path) + bestSize);
  return EFI_SUCCESS;
}

}  // namespace hostfw
