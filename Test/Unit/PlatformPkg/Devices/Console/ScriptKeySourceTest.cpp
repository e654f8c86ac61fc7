/*
 * Feeds parsed key scripts to a source and polls it with elapsed times the test makes up, so no
 * real waiting happens. Each poll shows which keys and pointer moves have come due, and whether
 * the script is spent.
 */
#include <gtest/gtest.h>

#include "Devices/Console/KeySource.h"
#include "Devices/Console/Keys.h"

namespace hostfw::console {
namespace {

std::u16string Typed(const Input &input) {
  std::u16string text;
  for (const EFI_KEY_DATA &key : input.keys) {
    text += key.Key.UnicodeChar;
  }
  return text;
}

TEST(ScriptKeySource, PausesHoldBackWhatFollows) {
  KeyScript script = ParseKeyScript("ab{pause 30}c{pause 5}{pause 5}d{mouse 1 2}");
  ASSERT_EQ(script.error, "");
  ScriptKeySource source(script.steps);
  struct Step {
    uint64_t elapsed;
    std::u16string keys;
    bool exhausted;
  };
  // Elapsed times add up across polls: 20, 9 and 1 make the 30 that releases c. The two pauses of
  // 5 add up as well, so 9 still holds d back.
  const Step steps[] = {{0, u"ab", false}, {20, u"", false}, {9, u"", false}, {1, u"c", false},
                        {9, u"", false},   {1, u"d", true},  {50, u"", true}};
  for (const Step &step : steps) {
    Input input;
    source.poll(step.elapsed, input);
    EXPECT_EQ(Typed(input), step.keys);
    EXPECT_EQ(source.exhausted(), step.exhausted);
  }
}

TEST(ScriptKeySource, OneLongPollCrossesEveryPause) {
  ScriptKeySource source(ParseKeyScript("a{pause 10}b{pause 10}{mouse -1 0 left}c").steps);
  Input input;
  source.poll(1000, input);
  EXPECT_EQ(Typed(input), u"abc");
  ASSERT_EQ(input.moves.size(), 1u);
  EXPECT_EQ(input.moves[0], (PointerMove{-1, 0, true, false}));
  EXPECT_TRUE(source.exhausted());
}

}  // namespace
}  // namespace hostfw::console
