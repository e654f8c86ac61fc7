// A driver handle with a device path and configuration access, on a machine with the HII services.
#pragma once

#include <Protocol/HiiConfigAccess.h>

#include <cstring>

#include "HiiFixture.h"

namespace HiiTest {

// A driver's configuration access: it remembers what it was asked and answers from a fixed text.
struct TestDriver {
  // Must stay the first member: Of casts a pointer to this protocol straight to the enclosing
  // TestDriver, which only works while both share an address.
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access;
  EFI_BOOT_SERVICES *Bs;
  std::vector<std::u16string> Asked;
  size_t FailAt = 0;  // non-zero: RouteConfig fails with its progress this far into its text

  static TestDriver &Of(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
    return *reinterpret_cast<TestDriver *>(const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(This));
  }
  static EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Request,
                                   EFI_STRING *Progress, EFI_STRING *Results) {
    TestDriver &Driver = Of(This);
    Driver.Asked.push_back(Request);
    // The answer echoes the request and appends one element, a single byte 0x5a at offset 0, so a
    // test can predict it from what it asked.
    const std::u16string Answer = std::u16string(Request) + u"&OFFSET=0&WIDTH=1&VALUE=5a";
    // Pool memory, because the results of ExtractConfig are freed by its caller. The size is in
    // bytes and includes the terminator.
    Driver.Bs->AllocatePool(EfiBootServicesData, (Answer.size() + 1) * 2, reinterpret_cast<VOID **>(Results));
    std::memcpy(*Results, Answer.c_str(), (Answer.size() + 1) * 2);
    *Progress = Request + std::u16string(Request).size();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Configuration,
                                 EFI_STRING *Progress) {
    TestDriver &Driver = Of(This);
    Driver.Asked.push_back(Configuration);
    // Extract and Route both append to Asked, so this fails the second call of either kind,
    // provided it is a Route; the first always succeeds.
    if (Driver.FailAt != 0 && Driver.Asked.size() == 2) {
      *Progress = Configuration + Driver.FailAt;
      return EFI_INVALID_PARAMETER;
    }
    *Progress = Configuration + std::u16string(Configuration).size();
    return EFI_SUCCESS;
  }
};

class RoutingToDrivers : public HiiFixture {
 protected:
  void SetUp() override {
    HiiFixture::SetUp();
    Driver.Access = {TestDriver::Extract, TestDriver::Route, nullptr};
    Driver.Bs = Bs();
    ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&Handle, &gEfiDevicePathProtocolGuid, Path,
                                                      &gEfiHiiConfigAccessProtocolGuid, &Driver.Access, nullptr),
              EFI_SUCCESS);
  }

  TestDriver Driver{};
  EFI_HANDLE Handle = nullptr;
  // One hardware vendor node of 0x14 = 20 bytes, then the 4-byte end node, 24 in all.
  UINT8 Path[24] = {0x01, 0x04, 0x14, 0x00, 0xaa, 0xbb, 0xcc, 0xdd, 0,    0,    0,    0,
                    0,    0,    0,    0,    0,    0,    0,    0,    0x7f, 0xff, 0x04, 0x00};
  // The bytes of Path as hex digits in memory order; change both together.
  const std::u16string PathHex =
      u"010414"
      u"00aabbccdd000000000000000000000000"
      u"7fff0400";
  // Each NAME character takes four hex digits, so 0044 0061 0074 0061 is "Data". PathHex must be
  // declared first, as members initialise in declaration order.
  const std::u16string Header = u"GUID=619c4d0a376e284db17f2e58c3904a1d&NAME=0044006100740061&PATH=" + PathHex;
};

}  // namespace HiiTest
