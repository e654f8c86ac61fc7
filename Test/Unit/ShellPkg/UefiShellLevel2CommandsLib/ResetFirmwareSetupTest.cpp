// reset -fwui: the firmware's setup is asked for through OsIndications only where OsIndicationsSupported offers
// it, other indications kept; where that cannot be known, nothing resets.
#include <optional>
#include <ostream>

#include "Core/RunEnd.h"
#include "Level2Commands.h"
#include "ShellFixture.h"

namespace {

// An empty optional means that the variable does not exist, which is different from a stored 0.
// Resets tells whether the command ends in a reset or returns.
struct FirmwareSetupCase {
  const char *What;
  std::optional<UINT64> Supported;
  std::optional<UINT64> Indications;
  bool Resets;
  std::optional<UINT64> IndicationsAfter;
};

// Bit 0 is the request for firmware setup, in both variables. Supported 3 has it and 2 does not;
// existing indications 4 become 4 | 1 = 5. Where setup is not offered the reset still happens,
// with OsIndications unchanged. Only a missing OsIndicationsSupported stops the reset.
const FirmwareSetupCase kCases[] = {
    {"offered, other indications kept", 1, 4, true, 5},
    {"offered, no indications yet", 3, std::nullopt, true, 1},
    {"not offered: nothing written", 2, std::nullopt, true, std::nullopt},
    {"not offered: indications left alone", 0, 4, true, 4},
    {"unknown: no reset", std::nullopt, 4, false, 4},
};

void PrintTo(const FirmwareSetupCase &Case, std::ostream *Out) {
  *Out << Case.What;
}

// Read expects exactly these attributes, so the command has to write OsIndications with the same
// set, also when it creates the variable.
constexpr UINT32 kAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

void Store(const char16_t *Name, std::optional<UINT64> Value) {
  // An empty value leaves the variable unset. A failed ASSERT_EQ returns from Store only and does
  // not stop the calling test.
  if (Value) {
    ASSERT_EQ(
        gRT->SetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, kAttributes, sizeof(*Value), &*Value),
        EFI_SUCCESS);
  }
}

std::optional<UINT64> Read(const char16_t *Name) {
  UINT64 Value = 0;
  UINTN Size = sizeof(Value);
  UINT32 Attributes = 0;
  // Any read error counts as an absent variable.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, &Attributes, &Size, &Value))) {
    return std::nullopt;
  }
  EXPECT_EQ(Attributes, kAttributes);
  return Value;
}

class ResetFirmwareSetup : public ShellFixture, public ::testing::WithParamInterface<FirmwareSetupCase> {};

TEST_P(ResetFirmwareSetup, AsksOnlyWhereOffered) {
  const FirmwareSetupCase &Case = GetParam();
  Store(u"OsIndicationsSupported", Case.Supported);
  Store(u"OsIndications", Case.Indications);
  CHAR16 *Argv[] = {const_cast<CHAR16 *>(u"reset"), const_cast<CHAR16 *>(u"-fwui"), const_cast<CHAR16 *>(u"-w"),
                    const_cast<CHAR16 *>(u"bye")};
  Parameters.Argv = Argv;
  Parameters.Argc = 4;
  // A reset does not return here: it arrives as a RunEnded exception. Ended stays empty when the
  // command comes back normally, and only then does Status mean anything.
  std::optional<hostfw::RunEnded> Ended;
  SHELL_STATUS Status = SHELL_SUCCESS;
  try {
    Status = ShellCommandRunReset(Machine.FirmwareImage(), Machine.SystemTable());
  } catch (const hostfw::RunEnded &How) {
    Ended = How;
  }
  ASSERT_EQ(Ended.has_value(), Case.Resets);
  if (Ended) {
    EXPECT_EQ(Ended->kind, hostfw::RunEndKind::Reset);
    EXPECT_EQ(Ended->resetType, EfiResetWarm);
    // The words after -w travel with the reset as its detail text.
    EXPECT_EQ(Ended->detail, "bye");
  } else {
    EXPECT_EQ(Status, SHELL_UNSUPPORTED);
  }
  // Checked in both outcomes, as a refused reset must not have changed the indications either.
  EXPECT_EQ(Read(u"OsIndications"), Case.IndicationsAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResetFirmwareSetup, ::testing::ValuesIn(kCases));

}  // namespace
