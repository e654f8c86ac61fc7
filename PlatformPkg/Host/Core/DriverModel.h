// ConnectController and DisconnectController over the driver binding protocols in the database.
#pragma once

#include <Uefi.h>

#include "Core/ProtocolDatabase.h"
#include "Core/RunningImages.h"

namespace hostfw {

class DriverModel {
 public:
  DriverModel(ProtocolDatabase &protocols, RunningImages &running);

  EFI_STATUS Connect(EFI_HANDLE controller, EFI_HANDLE *drivers, EFI_DEVICE_PATH_PROTOCOL *remaining, bool recursive);
  EFI_STATUS Disconnect(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
  // Connects every controller, recursively, as a boot manager does before it boots.
  void ConnectAll();

 private:
  EFI_STATUS ConnectSingle(EFI_HANDLE controller, EFI_HANDLE *drivers, EFI_DEVICE_PATH_PROTOCOL *remaining);
  std::vector<EFI_HANDLE> ChildrenOf(EFI_HANDLE controller, EFI_HANDLE driver);

  ProtocolDatabase &protocols_;
  RunningImages &running_;
};

}  // namespace hostfw
