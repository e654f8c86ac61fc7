// A fresh machine per test, with the service tables at hand.
#pragma once

#include "Core/Machine.h"
#include "Core/RealTimeClock.h"

#include <gtest/gtest.h>

namespace hostfw::test {

inline constexpr EFI_GUID kProtocolA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
inline constexpr EFI_GUID kProtocolB = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
inline constexpr EFI_GUID kGroup = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03}};

// The services take non-const GUID pointers.
inline EFI_GUID *G(const EFI_GUID &guid) {
  return const_cast<EFI_GUID *>(&guid);
}

class MachineTest : public ::testing::Test {
 protected:
  explicit MachineTest(MachineOptions options = {}) : machine(std::move(options)) {}

  Machine machine;
  EFI_SYSTEM_TABLE *st = machine.SystemTable();
  EFI_BOOT_SERVICES *bs = machine.BootServices();
  EFI_RUNTIME_SERVICES *rt = machine.RuntimeServices();
};

}  // namespace hostfw::test
