/*
 * Starts and stops drivers on controllers by calling the driver bindings found in the protocol
 * database. Connecting offers a controller to an ordered list of bindings and then, if asked,
 * descends to the handles recorded as its children. Disconnecting finds the managing drivers in
 * the same open records and stops children before the controller. Drivers may add or remove
 * handles while they run, so both directions check a handle again before going on to the next
 * child or driver.
 */
#include "Core/DriverModel.h"

#include "Core/DevicePath.h"

#include <Protocol/DriverBinding.h>

#include <algorithm>

namespace hostfw {
namespace {

void AddUnique(std::vector<EFI_HANDLE> &list, EFI_HANDLE handle) {
  if (std::find(list.begin(), list.end(), handle) == list.end()) {
    list.push_back(handle);
  }
}

}  // namespace

DriverModel::DriverModel(ProtocolDatabase &protocols, RunningImages &running)
    : protocols_(protocols), running_(running) {}

EFI_STATUS DriverModel::Connect(EFI_HANDLE controller, EFI_HANDLE *drivers, EFI_DEVICE_PATH_PROTOCOL *remaining,
                                bool recursive) {
  if (!protocols_.IsHandle(controller)) {
    return EFI_INVALID_PARAMETER;
  }
  // A null path is accepted. One that is given must be well formed, because the drivers and the
  // end-node test in ConnectSingle read it.
  if (remaining != nullptr && !DevicePathSize(remaining)) {
    return EFI_INVALID_PARAMETER;
  }
  // The status speaks for this controller alone: the results of the recursive calls are dropped,
  // so a child that no driver accepts does not make the call fail.
  const EFI_STATUS status = ConnectSingle(controller, drivers, remaining);
  // The descent happens even when nothing was started here, since children may remain from an
  // earlier connection.
  if (recursive && protocols_.IsHandle(controller)) {
    // ChildrenOf returns a list of its own, so drivers may change the open records while it is
    // walked, but a handle in it may be gone by its turn.
    for (EFI_HANDLE child : ChildrenOf(controller, nullptr)) {
      if (protocols_.IsHandle(child)) {
        Connect(child, nullptr, nullptr, true);
      }
    }
  }
  return status;
}

// Tries the drivers named first, then every driver binding by falling version; after each driver that
// accepts the controller the search starts again from the top, so that each driver is offered it once.
EFI_STATUS DriverModel::ConnectSingle(EFI_HANDLE controller, EFI_HANDLE *drivers, EFI_DEVICE_PATH_PROTOCOL *remaining) {
  std::vector<EFI_DRIVER_BINDING_PROTOCOL *> ordered;
  // Keeps the first position of a binding and drops null and repeated ones, so a driver named by
  // the caller stays in front and is not listed again by version.
  auto add = [&](EFI_DRIVER_BINDING_PROTOCOL *binding) {
    if (binding != nullptr && std::find(ordered.begin(), ordered.end(), binding) == ordered.end()) {
      ordered.push_back(binding);
    }
  };
  for (EFI_HANDLE *driver = drivers; driver != nullptr && *driver != nullptr; ++driver) {
    add(static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(protocols_.InterfaceOf(*driver, gEfiDriverBindingProtocolGuid)));
  }
  std::vector<EFI_DRIVER_BINDING_PROTOCOL *> others;
  for (EFI_HANDLE handle : protocols_.HandlesWith(gEfiDriverBindingProtocolGuid)) {
    others.push_back(
        static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(protocols_.InterfaceOf(handle, gEfiDriverBindingProtocolGuid)));
  }
  // The stable sort keeps equal versions in database order: 10, 30, 10 becomes 30, 10, 10 with the
  // first 10 still ahead of the second.
  std::stable_sort(others.begin(), others.end(), [](auto *a, auto *b) { return a->Version > b->Version; });
  for (auto *binding : others) {
    add(binding);
  }
  if (ordered.empty()) {
    return EFI_NOT_FOUND;
  }

  bool started = false;
  for (bool found = true; found;) {
    found = false;
    for (auto &binding : ordered) {
      if (binding == nullptr) {
        continue;
      }
      EFI_DRIVER_BINDING_PROTOCOL *driver = binding;
      RunningImages::Scope scope(running_, driver->ImageHandle);
      if (EFI_ERROR(driver->Supported(driver, controller, remaining))) {
        continue;
      }
      // Clearing the slot before Start retires the driver whether or not Start succeeds, which
      // bounds the outer loop by the number of bindings. Drivers that refused keep their slots,
      // because a start may have added the protocol they were waiting for.
      binding = nullptr;
      found = true;
      if (!EFI_ERROR(driver->Start(driver, controller, remaining))) {
        started = true;
      }
      break;
    }
  }
  if (started) {
    return EFI_SUCCESS;
  }
  // With nothing started, a remaining path that begins with the end-of-path node still counts as
  // success, as it asks for no child to be made.
  return remaining != nullptr && IsEndNode(remaining) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The handles a driver (every driver, when null) opened the controller's protocols BY_CHILD_CONTROLLER for.
std::vector<EFI_HANDLE> DriverModel::ChildrenOf(EFI_HANDLE controller, EFI_HANDLE driver) {
  std::vector<EFI_HANDLE> children;
  for (const auto &interface : protocols_.InterfacesOf(controller)) {
    for (const auto &open : interface.opens) {
      if ((open.attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0 &&
          (driver == nullptr || open.agent == driver)) {
        // A child opened through two protocols of the controller is listed once, so Stop is not
        // given the same handle twice.
        AddUnique(children, open.controller);
      }
    }
  }
  return children;
}

EFI_STATUS DriverModel::Disconnect(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  if (!protocols_.IsHandle(controller) || (driver != nullptr && !protocols_.IsHandle(driver)) ||
      (child != nullptr && !protocols_.IsHandle(child))) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> drivers;
  if (driver != nullptr) {
    drivers.push_back(driver);
  } else {
    for (const auto &interface : protocols_.InterfacesOf(controller)) {
      for (const auto &open : interface.opens) {
        if ((open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0) {
          AddUnique(drivers, open.agent);
        }
      }
    }
    // A controller that nobody manages has nothing to undo and gives success, while a named driver
    // that does not manage it ends in EFI_NOT_FOUND.
    if (drivers.empty()) {
      return EFI_SUCCESS;
    }
  }

  std::size_t stopped = 0;
  for (EFI_HANDLE agent : drivers) {
    auto *binding =
        static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(protocols_.InterfaceOf(agent, gEfiDriverBindingProtocolGuid));
    if (binding == nullptr || !protocols_.IsHandle(controller)) {
      continue;
    }
    // The open records are read afresh for each driver, because stopping an earlier one may have
    // closed them and a driver named by the caller has not been checked yet.
    bool manages = false;
    for (const auto &interface : protocols_.InterfacesOf(controller)) {
      manages |= std::any_of(interface.opens.begin(), interface.opens.end(), [&](const auto &open) {
        return open.agent == agent && (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
      });
    }
    if (!manages) {
      continue;
    }
    std::vector<EFI_HANDLE> children = ChildrenOf(controller, agent);
    const bool childValid = child != nullptr && std::find(children.begin(), children.end(), child) != children.end();
    // With no driver named, this passes over the drivers that did not open the given child, so
    // only its own driver is asked to stop it.
    if (child != nullptr && !childValid) {
      continue;
    }
    RunningImages::Scope scope(running_, binding->ImageHandle);
    EFI_STATUS status = EFI_SUCCESS;
    std::size_t toStop = 0;
    if (!children.empty()) {
      if (child != nullptr) {
        toStop = 1;
        status = binding->Stop(binding, controller, 1, &child);
      } else {
        toStop = children.size();
        status = binding->Stop(binding, controller, children.size(), children.data());
      }
    }
    // The driver lets go of the controller only when no child is left. If one of three children
    // was named, toStop is 1 against 3 and the driver stays; if it was the sole child, this second
    // call releases the controller as well.
    if (!EFI_ERROR(status) && (child == nullptr || children.size() == toStop)) {
      status = binding->Stop(binding, controller, 0, nullptr);
    }
    if (!EFI_ERROR(status)) {
      ++stopped;
    }
  }
  return stopped > 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Handles that drivers make while others are connected (a disk behind a network session) are connected in
// the next round, as a boot manager's connect-all does; the rounds are bounded against drivers that keep
// making handles.
void DriverModel::ConnectAll() {
  constexpr int kRounds = 4;
  std::vector<EFI_HANDLE> tried;
  for (int round = 0; round < kRounds; ++round) {
    bool connected = false;
    for (EFI_HANDLE handle : protocols_.Handles()) {
      // The list of tried handles outlives the rounds, so this loop starts from a handle at most
      // once, and a round that finds no new one ends the work early.
      if (std::find(tried.begin(), tried.end(), handle) != tried.end() || !protocols_.IsHandle(handle)) {
        continue;
      }
      tried.push_back(handle);
      connected = true;
      Connect(handle, nullptr, nullptr, true);
    }
    if (!connected) {
      return;
    }
  }
}

}  // namespace hostfw
