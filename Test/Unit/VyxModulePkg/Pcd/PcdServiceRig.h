// The service's workers and protocols in-process, over a small machine: pool and the debug UART from the
// base library's test machine, task priority levels, protocol installation and location, and variables.
#pragma once

#include <Uefi.h>
#include <Protocol/GetPcdInfo.h>
#include <Protocol/Pcd.h>
#include <Protocol/PiPcd.h>
#include <Protocol/PiPcdInfo.h>
#include <Protocol/VariableLock.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PcdFixture.h"

std::string GuidKey(const EFI_GUID &Guid);

struct StoredVariable {
  UINT32 Attributes;
  std::vector<uint8_t> Data;
};

class PcdServiceRig {
 public:
  PcdServiceRig();
  ~PcdServiceRig();
  PcdServiceRig(const PcdServiceRig &) = delete;
  PcdServiceRig &operator=(const PcdServiceRig &) = delete;

  // Hands the databases over as the earlier phase's HOBs and the driver's section would (without the HOBs
  // when WithHob is false) and installs the protocols when they load.
  EFI_STATUS Load(const pcdgen::Images &Built, bool WithHob = true);
  EFI_STATUS Load(const std::string &Description = PlatformTokens());
  // The earlier phase's database and its image as built may be absent (NULL): no HOBs.
  EFI_STATUS Load(const std::vector<uint8_t> &DxeSection, const std::vector<uint8_t> *PeiDatabase,
                  const std::vector<uint8_t> *PeiImage);

  PCD_PROTOCOL *Pcd = nullptr;
  EFI_PCD_PROTOCOL *EfiPcd = nullptr;
  GET_PCD_INFO_PROTOCOL *Info = nullptr;
  EFI_GET_PCD_INFO_PROTOCOL *EfiInfo = nullptr;

  // Variables by (name, GUID key); writes answer SetVariableStatus when it is an error.
  std::map<std::pair<std::u16string, std::string>, StoredVariable> Variables;
  EFI_STATUS SetVariableStatus = EFI_SUCCESS;
  // The variable-lock protocol, once InstallVariableLock ran, and what it was asked to lock.
  void InstallVariableLock();
  std::vector<std::pair<std::u16string, std::string>> Locked;

  EFI_TPL Tpl = TPL_APPLICATION;
  std::map<std::string, VOID *> Protocols;
  std::string TakeDebugOutput();

  static PcdServiceRig &Current();

 private:
  std::vector<std::unique_ptr<AlignedBytes>> Storage_;
  VARIABLE_LOCK_PROTOCOL Lock_{};
};
