/*
 * Drives the debug output, serial port and register access functions against a fake machine and
 * compares the bytes sent, the register accesses and the assertion reports. The fixture resets the
 * one shared FakeMachine before each test. Tests then preset the UART registers or a load value,
 * make the calls, and read back the transmitted text or the access log. Assertions that should let
 * the call continue are collected by an AssertionCapture.
 */
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/SerialPortLib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "AssertionCapture.h"
#include "FakeMachine.h"

namespace {

class DebugOutput : public ::testing::Test {
 protected:
  void SetUp() override { FakeMachine::Get().Reset(); }
  // Bound when the fixture is constructed, before SetUp runs, so Reset has to keep the same Uart
  // object in place.
  FakeUart &Uart = FakeMachine::Get().Uart;
};

TEST_F(DebugOutput, LevelGate) {
  struct Case {
    UINTN Level;
    bool Written;
  };
  // One enabled bit is enough: Load | Info is written although Info alone is dropped.
  const Case Cases[] = {{DebugLevelInfo, false}, {DebugLevelWarning, true}, {DebugLevelLoad | DebugLevelInfo, true},
                        {DebugLevelError, true}, {DebugLevelLoad, true},    {0x100, false}};
  for (const Case &Each : Cases) {
    DebugMessage(Each.Level, "m%d", 7);
    // Taking the text also empties it, otherwise the second written case would read "m7m7".
    EXPECT_EQ(Uart.TakeTransmitted(), Each.Written ? "m7" : "") << Each.Level;
  }
  EXPECT_FALSE(DebugLevelOn(0x100000000));
  EXPECT_TRUE(DebugLevelOn(0x40));
  EXPECT_TRUE(DebugMessagesOn() && AssertionsOn() && DebugCodeOn());
}

TEST_F(DebugOutput, MessagesAreCutTo255Bytes) {
  const std::string Long(300, 'x');
  DebugMessage(DebugLevelError, "%a", Long.c_str());
  EXPECT_EQ(Uart.TakeTransmitted(), Long.substr(0, 255));
}

TEST_F(DebugOutput, ReportAndStatusAssertionTexts) {
  AssertionCapture Capture;
  // The report contains the line of the assertion, so the macro has to stay directly below this
  // statement. A line put between them breaks the expected text.
  const int Line = __LINE__ + 1;
  ASSERT_EFI_ERROR(EFI_NOT_FOUND);
  ASSERT_NEVER();
  // Stops the test here if a report is missing, since the next checks index both entries.
  ASSERT_EQ(Capture.Reports.size(), 2u);
  EXPECT_EQ(Capture.Reports[0], "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\nASSERT [UnitTest] " __FILE__ "(" +
                                    std::to_string(Line) + "): !EFI_ERROR (Status)\r\n");
  EXPECT_EQ(Capture.Expressions()[1], "((BOOLEAN)(0==1))");
}

TEST_F(DebugOutput, RecordSignaturesAndGatedMessages) {
  struct Record {
    UINT32 Signature;
    UINT32 Padding;
    EFI_GUID Inner;
  };
  Record Good = {0x44434241, 0, {}};
  AssertionCapture Capture;
  // CR steps back from the address of Inner to the start of its Record, here 8 bytes, and compares
  // the signature found there.
  EXPECT_EQ(CR(&Good.Inner, Record, Inner, 0x44434241), &Good);
  EXPECT_TRUE(Capture.Reports.empty());
  // A wrong signature is reported, but once the report is captured the macro still yields the
  // record's address.
  EXPECT_EQ(CR(&Good.Inner, Record, Inner, 0x58585858), &Good);
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"CR has Bad Signature"});
  // Neither success nor a warning status counts as an error, so the report count stays at the one
  // from CR.
  ASSERT_EFI_ERROR(EFI_SUCCESS);
  ASSERT_EFI_ERROR(EFI_WARN_STALE_DATA);
  EXPECT_EQ(Capture.Reports.size(), 1u);
  DEBUG_MSG(DebugLevelInfo, "hidden %d", 1);
  DEBUG_MSG(DebugLevelWarning, "shown %d\n", 2);
  // Only the warning gets through, and its "\n" goes out as "\r\n".
  EXPECT_EQ(Uart.TakeTransmitted(), "shown 2\r\n");
}

TEST_F(DebugOutput, SetupLeavesARunningUartAlone) {
  // These are the values setup itself would program, so it only reads and leaves the port as it
  // is.
  Uart.Registers = {{DEBUG_UART_CONTROL, 0x301},
                    {DEBUG_UART_LINE_CONTROL, 0x70},
                    {DEBUG_UART_INT_DIVISOR, 13},
                    {DEBUG_UART_FRAC_DIVISOR, 1}};
  EXPECT_EQ(DebugSerialPortSetup(), EFI_SUCCESS);
  for (const MmioAccess &Access : Uart.Accesses) {
    EXPECT_FALSE(Access.Write) << Access.Address;
  }
}

TEST_F(DebugOutput, SetupReprogramsAfterTheFifoEmpties) {
  // Control and line control both differ from the wanted 0x301 and 0x70, which forces
  // reprogramming. The empty flag is already set, so one read of the flags ends the wait.
  Uart.Registers = {
      {DEBUG_UART_CONTROL, 0x001}, {DEBUG_UART_LINE_CONTROL, 0x60}, {DEBUG_UART_FLAGS, DEBUG_UART_FLAGS_TX_EMPTY}};
  EXPECT_EQ(DebugSerialPortSetup(), EFI_SUCCESS);
  // The order matters: control is cleared before the divisors and line settings change, and is
  // written with 0x301 only as the last step.
  const std::vector<MmioAccess> Expected = {
      {false, DEBUG_UART_CONTROL, 4, 0},        {false, DEBUG_UART_LINE_CONTROL, 4, 0},
      {false, DEBUG_UART_FLAGS, 4, 0},          {true, DEBUG_UART_CONTROL, 4, 0},
      {true, DEBUG_UART_INT_DIVISOR, 4, 13},    {true, DEBUG_UART_FRAC_DIVISOR, 4, 1},
      {true, DEBUG_UART_LINE_CONTROL, 4, 0x70}, {true, DEBUG_UART_ERROR_CLEAR, 4, 0},
      {true, DEBUG_UART_CONTROL, 4, 0x301}};
  EXPECT_EQ(Uart.Accesses, Expected);
}

TEST_F(DebugOutput, WriterWaitsWhileTheFifoIsFullAndGivesUpOnAStuckOne) {
  // The flag never clears here, so the call must return by itself and drop both bytes.
  Uart.Registers[DEBUG_UART_FLAGS] = DEBUG_UART_FLAGS_TX_FULL;
  DebugSerialPortWrite(reinterpret_cast<const UINT8 *>("ab"), 2);
  EXPECT_EQ(Uart.TakeTransmitted(), "");
  Uart.Registers[DEBUG_UART_FLAGS] = 0;
  DebugSerialPortWrite(reinterpret_cast<const UINT8 *>("ab"), 2);
  EXPECT_EQ(Uart.TakeTransmitted(), "ab");
  EXPECT_EQ(Uart.Accesses.back(), (MmioAccess{true, DEBUG_UART_DATA, 1, 'b'}));
}

TEST_F(DebugOutput, MmioByWidthAndPorts) {
  FakeMachine &Machine = FakeMachine::Get();
  // Every load is fed this value, and narrower loads return its low bytes.
  Machine.LoadValue = 0x1122334455667788;
  EXPECT_EQ(MmioLoad8(0x1003), 0x88);
  EXPECT_EQ(MmioLoad16(0x1002), 0x7788);
  EXPECT_EQ(MmioLoad64(0x1008), 0x1122334455667788u);
  EXPECT_EQ(MmioStore32(0x1004, 5), 5u);
  EXPECT_EQ(Machine.OtherAccesses,
            (std::vector<MmioAccess>{
                {false, 0x1003, 1, 0}, {false, 0x1002, 2, 0}, {false, 0x1008, 8, 0}, {true, 0x1004, 4, 5}}));
  // Each address breaks the alignment of its own width: 0x1002 & 3 is 2, 0x1001 & 1 is 1 and
  // 0x1004 & 7 is 4.
  EXPECT_ASSERTION_UNWINDS(MmioLoad32(0x1002), "(Address & 3) == 0");
  EXPECT_ASSERTION_UNWINDS(MmioStore16(0x1001, 1), "(Address & 1) == 0");
  EXPECT_ASSERTION_UNWINDS(MmioLoad64(0x1004), "(Address & 7) == 0");
  AssertionCapture Capture;
  // Port access asserts at every width tried; after the report a load gives 0 and a store gives
  // back its value.
  EXPECT_EQ(PortLoad16(0x60), 0);
  EXPECT_EQ(PortStore8(0x60, 0xAB), 0xAB);
  EXPECT_EQ(PortStore64(0x60, 1), 1u);
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>(3, "((BOOLEAN)(0==1))"));
}

}  // namespace
