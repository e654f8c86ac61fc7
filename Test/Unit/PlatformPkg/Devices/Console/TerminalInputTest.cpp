// The terminal key source on a real pseudo-terminal: raw mode while it lives, keys decoded from what
// is typed, a lone Esc after a quiet poll, and the settings back afterwards.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "Devices/Console/Keys.h"
#include "Devices/Console/TerminalInput.h"

namespace hostfw::console {
namespace {

class Pty : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    close(master);
    close(slave);
  }
  void type(std::string_view bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  int master = -1;
  int slave = -1;
};

TEST_F(Pty, RawWhileItLivesAndKeysAreDecoded) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    TerminalInput input(slave);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    type("a\x03\x1b[A\x1b");
    Input got;
    input.poll(10, got);  // the trailing Esc may begin a sequence: it waits
    EXPECT_EQ(got.keys,
              (std::vector{MakeKey(0, u'a'), MakeKey(0, u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED),
                           MakeKey(SCAN_UP, 0)}));
    Input quiet;
    input.poll(10, quiet);
    EXPECT_EQ(quiet.keys, (std::vector{MakeKey(SCAN_ESC, 0)}));
    EXPECT_FALSE(input.exhausted());
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace hostfw::console
