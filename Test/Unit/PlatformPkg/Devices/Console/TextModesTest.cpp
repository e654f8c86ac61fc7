// The console's modes for the terminal it starts on: the terminal's size is offered, and started in,
// only when it is larger than 80x25 and believable.
#include <gtest/gtest.h>

#include "Devices/Console/TextModes.h"

namespace hostfw::console {
namespace {

struct Case {
  std::optional<TextMode> terminal;
  size_t modeCount;
  TextMode start;
};

TEST(TextModes, TheTerminalsSizeWhenLarger) {
  const Case cases[] = {
      {std::nullopt, 3, {80, 25}},     {TextMode{80, 25}, 3, {80, 25}},   {TextMode{120, 40}, 4, {120, 40}},
      {TextMode{80, 50}, 3, {80, 50}}, {TextMode{100, 31}, 3, {100, 31}}, {TextMode{200, 24}, 3, {80, 25}},
      {TextMode{79, 60}, 3, {80, 25}}, {TextMode{81, 25}, 4, {81, 25}},   {TextMode{65535, 65535}, 3, {80, 25}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.terminal ? std::to_string(c.terminal->columns) + "x" + std::to_string(c.terminal->rows) : "none");
    ConsoleModes console = ModesFor(c.terminal);
    ASSERT_EQ(console.modes.size(), c.modeCount);
    EXPECT_EQ(console.modes[0].columns, 80u);
    EXPECT_EQ(console.modes[0].rows, 25u);
    EXPECT_EQ(console.modes[console.start].columns, c.start.columns);
    EXPECT_EQ(console.modes[console.start].rows, c.start.rows);
  }
}

}  // namespace
}  // namespace hostfw::console
