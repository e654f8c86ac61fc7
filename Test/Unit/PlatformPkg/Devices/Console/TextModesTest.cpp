// The console's modes for the screen and the terminal it starts on: 80x50 where 50 half-height rows fit, the
// whole screen in 8x19 cells when it is larger than 80x25; the terminal's size is offered, and started in, only
// when it is larger than 80x25 and believable.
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
    ConsoleModes console = ModesFor(kTextScreen, c.terminal);
    ASSERT_EQ(console.modes.size(), c.modeCount);
    EXPECT_EQ(console.modes[0].columns, 80u);
    EXPECT_EQ(console.modes[0].rows, 25u);
    EXPECT_EQ(console.modes[console.start].columns, c.start.columns);
    EXPECT_EQ(console.modes[console.start].rows, c.start.rows);
  }
}

TEST(TextModes, TheScreensResolutionGivesTheRest) {
  const struct {
    Resolution screen;
    std::vector<std::pair<uint32_t, uint32_t>> modes;
  } cases[] = {
      {{640, 480}, {{80, 25}}},
      {{800, 600}, {{80, 25}, {80, 50}, {100, 31}}},
      {{1024, 768}, {{80, 25}, {80, 50}, {128, 40}}},
      {{640, 600}, {{80, 25}, {80, 50}, {80, 31}}},
      {{1280, 480}, {{80, 25}, {160, 25}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.horizontal) + "x" + std::to_string(c.screen.vertical));
    std::vector<std::pair<uint32_t, uint32_t>> modes;
    for (TextMode mode : ModesFor(c.screen, TextMode{120, 40}).modes) {
      modes.emplace_back(mode.columns, mode.rows);
    }
    modes.pop_back();  // the terminal's
    EXPECT_EQ(modes, c.modes);
  }
}

}  // namespace
}  // namespace hostfw::console
