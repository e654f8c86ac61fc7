/*
 * Drives the emulated debug UART through the MMIO table that the system table publishes. The
 * fixture collects the machine's serial output in a string, so bytes written to the data register
 * can be compared with what comes out. Besides register read-back, the tests cover accesses that
 * no model claims and the rule that a finished assertion line ends a run. The last test checks the
 * line recogniser alone, without a machine.
 */
#include "MachineTest.h"

#include "Core/DebugSerial.h"

#include <Guid/HostMmio.h>

#include <cstring>
#include <string>

namespace hostfw::test {
namespace {

class SerialTest : public MachineTest {
 protected:
  SerialTest() {
    machine.SetSerial([this](std::string_view bytes) { output += bytes; });
  }

  VYX_HOST_MMIO_TABLE *Mmio() {
    for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
      if (std::memcmp(&st->ConfigurationTable[i].VendorGuid, &gVyxHostMmioTableGuid, sizeof(EFI_GUID)) == 0) {
        return static_cast<VYX_HOST_MMIO_TABLE *>(st->ConfigurationTable[i].VendorTable);
      }
    }
    return nullptr;
  }

  void Send(const std::string &text) {
    for (char c : text) {
      // Bit 5 of the flag register at 0x18 is the transmit-full flag, so it has to be clear before
      // each byte.
      ASSERT_EQ(Mmio()->Read(kUart + 0x18, 4) & 0x20, 0u);
      Mmio()->Write(kUart, 1, UINT8(c));
    }
  }

  static constexpr UINTN kUart = VYX_DEBUG_UART_BASE;
  std::string output;
};

TEST_F(SerialTest, TheUartKeepsItsSettingsAndAlwaysHasRoom) {
  VYX_HOST_MMIO_TABLE *mmio = Mmio();
  ASSERT_NE(mmio, nullptr);
  EXPECT_EQ(mmio->Read(kUart + 0x30, 4) & 1, 0u);  // disabled out of reset
  // Control at 0x30 is written 0 first and 0x301 last, so the other settings change while the UART
  // is disabled.
  const UINTN writes[][2] = {{0x30, 0}, {0x24, 13}, {0x28, 1}, {0x2C, 0x70}, {0x04, 0}, {0x30, 0x301}};
  for (const auto &[offset, value] : writes) {
    mmio->Write(kUart + offset, 4, value);
  }
  EXPECT_EQ(mmio->Read(kUart + 0x30, 4), 0x301u);
  EXPECT_EQ(mmio->Read(kUart + 0x2C, 4), 0x70u);
  EXPECT_EQ(mmio->Read(kUart + 0x24, 4), 13u);
  EXPECT_EQ(mmio->Read(kUart + 0x28, 4), 1u);
  EXPECT_EQ(mmio->Read(kUart + 0x18, 4) & 0xA0, 0x80u);  // transmit FIFO empty, never full
  Send("hello\n");
  EXPECT_EQ(output, "hello\n");
}

TEST_F(SerialTest, AddressesNoModelClaimsReadAllOnes) {
  VYX_HOST_MMIO_TABLE *mmio = Mmio();
  EXPECT_EQ(mmio->Read(0x1000, 4), ~UINT64(0));
  EXPECT_EQ(mmio->Read(kUart + 0xFFE, 4), ~UINT64(0));  // runs past the UART's block
  EXPECT_EQ(mmio->Read(kUart, 3), ~UINT64(0));
  mmio->Write(0x1000, 4, 1);
  EXPECT_TRUE(output.empty());
}

TEST_F(SerialTest, AnAssertionReportEndsTheRunWhenItsLineIsComplete) {
  const RunResult result = machine.Run([&] {
    Send("before\nASSERT [Shell] ShellPkg/Application/Shell/Shell.c(123): Status == 0");
    // The report has no newline yet, so the run must still be going here.
    EXPECT_TRUE(output.ends_with("== 0"));
    Send("\n");
    return EFI_SUCCESS;
  });
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.ended->kind, RunEndKind::Assertion);
  EXPECT_EQ(result.ended->detail, "ASSERT [Shell] ShellPkg/Application/Shell/Shell.c(123): Status == 0");
}

TEST(DebugSerial, RecognisesOnlyWholeReports) {
  struct Case {
    const char *line;
    bool report;
  };
  // A leading carriage return is tolerated; the closing bracket, the line digits and the colon
  // after them are each required.
  const Case cases[] = {
      {"ASSERT [Shell] a.c(1): x", true},
      {"\rASSERT [Menudeck] VyxPkg/Library/x.cpp(77): ((BOOLEAN)(0==1))", true},
      {"ASSERT [Shell] a.c(): x", false},
      {"ASSERT [Shell] a.c(12) x", false},
      {"ASSERT_EFI_ERROR (Status = Not Found)", false},
      {"ASSERT [Shell a.c(1): x", false},
      {"an ASSERT [x] mentioned", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DebugSerial::IsAssertionReport(c.line), c.report) << c.line;
  }
}

}  // namespace
}  // namespace hostfw::test
