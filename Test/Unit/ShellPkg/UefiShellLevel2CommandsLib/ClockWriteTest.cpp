// time, date and timezone say what the firmware answered when it cannot set its clock or does not keep the
// time zone, and keep the invalid-value message for values it refuses.
#include <algorithm>
#include <string>
#include <vector>

#include <Library/ShellLevel2CommandsLib.h>

#include "Level2Commands.h"
#include "ShellFixture.h"

namespace {

// SetTime has no context argument, so the test passes its settings to FirmwareSetTime through
// these globals.
EFI_STATUS Answer = EFI_SUCCESS;
bool DropZone = false;
EFI_SET_TIME RealSetTime = nullptr;

// Takes the place of the runtime SetTime. An error in Answer is returned without touching the
// clock; otherwise the time goes on to the real service. With DropZone the zone is lost while the
// call still reports success, so a command can notice only by reading the time back.
EFI_STATUS EFIAPI FirmwareSetTime(EFI_TIME *Time) {
  if (EFI_ERROR(Answer)) {
    return Answer;
  }
  // The zone is dropped in a copy, so the command's own EFI_TIME does not give the loss away.
  EFI_TIME Kept = *Time;
  if (DropZone) {
    Kept.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  }
  return RealSetTime(&Kept);
}

// One command line with the firmware's behaviour, and the exact output and status expected. Answer
// and DropZone are copied to the globals of the same names before the command runs.
struct ClockCase {
  const char *What;
  SHELL_STATUS (*Command)(EFI_HANDLE, EFI_SYSTEM_TABLE *);
  std::u16string Line;
  EFI_STATUS Answer;
  bool DropZone;
  std::u16string Output;
  SHELL_STATUS Status;
};

// EFI_INVALID_PARAMETER is blamed on the typed value, while other errors name the failing service.
// In the dropped-zone case SetTime succeeds, so "Unsupported" is the command's own conclusion.
const ClockCase kCases[] = {
    {"time cannot be set", ShellCommandRunTime, u"time 10:20", EFI_UNSUPPORTED, false,
     u"time: UEFI function 'gRT->SetTime' returned: Unsupported\r\n", SHELL_UNSUPPORTED},
    {"date cannot be set", ShellCommandRunDate, u"date 1/2/2030", EFI_DEVICE_ERROR, false,
     u"date: UEFI function 'gRT->SetTime' returned: Device Error\r\n", SHELL_DEVICE_ERROR},
    {"a zone the firmware drops", ShellCommandRunTimeZone, u"timezone -s 05:30", EFI_SUCCESS, true,
     u"timezone: UEFI function 'gRT->SetTime' returned: Unsupported\r\n", SHELL_UNSUPPORTED},
    {"a value the firmware refuses", ShellCommandRunDate, u"date 2/30/2030", EFI_INVALID_PARAMETER, false,
     u"date: Invalid argument - '2/30/2030'\r\n", SHELL_INVALID_PARAMETER},
    {"kept as asked", ShellCommandRunTimeZone, u"timezone -s 05:30", EFI_SUCCESS, false, u"", SHELL_SUCCESS},
};

// GoogleTest finds this overload by argument type and prints the case's label instead of its raw
// bytes.
void PrintTo(const ClockCase &Case, std::ostream *Out) {
  *Out << Case.What;
}

// The commands print through the library's strings, which its constructor publishes.
class ClockWrite : public ShellFixture, public ::testing::WithParamInterface<ClockCase> {
 protected:
  // The fixture has to be set up first because the constructor takes the machine's image and
  // system table; TearDown undoes the two in reverse order.
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_EQ(ShellLevel2CommandsLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
  }
  void TearDown() override {
    ShellLevel2CommandsLibDestructor(Machine.FirmwareImage(), Machine.SystemTable());
    ShellFixture::TearDown();
  }
};

TEST_P(ClockWrite, SaysWhatTheFirmwareAnswered) {
  const ClockCase &Case = GetParam();
  EFI_RUNTIME_SERVICES *Runtime = Machine.SystemTable()->RuntimeServices;
  // The real service must be saved before the replacement goes in, or FirmwareSetTime would have
  // nothing to forward to.
  RealSetTime = Runtime->SetTime;
  Runtime->SetTime = FirmwareSetTime;
  Answer = Case.Answer;
  DropZone = Case.DropZone;
  std::vector<std::u16string> Words;
  // Splits at single spaces. For "time 10:20", of length 10, the words end at 4 and 10; Start then
  // becomes 11 and the loop stops. When find returns npos, min turns it into the end of the line.
  for (size_t Start = 0; Start <= Case.Line.size();) {
    const size_t End = std::min(Case.Line.find(u' ', Start), Case.Line.size());
    Words.push_back(Case.Line.substr(Start, End - Start));
    Start = End + 1;
  }
  // Pointers are taken only once Words is complete, because a growing vector moves its strings and
  // would leave earlier pointers dangling.
  std::vector<CHAR16 *> Argv;
  for (std::u16string &Word : Words) {
    Argv.push_back(Word.data());
  }
  Parameters.Argv = Argv.data();
  Parameters.Argc = Argv.size();
  const SHELL_STATUS Status = Case.Command(Machine.FirmwareImage(), Machine.SystemTable());
  // Restored before the checks, so a failed expectation cannot leave the replacement installed.
  Runtime->SetTime = RealSetTime;
  EXPECT_EQ(Status, Case.Status);
  EXPECT_EQ(TakeOutput(), Case.Output);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockWrite, ::testing::ValuesIn(kCases));

}  // namespace
