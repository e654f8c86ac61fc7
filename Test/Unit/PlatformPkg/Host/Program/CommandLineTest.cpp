/*
 * Checks how the words of a command line become the settings of a run and the text an image
 * receives as its load options. Each test hands ParseCommandLine a list of words and reads either
 * the settings it returns or the text it leaves in error. The last test passes a parsed line on to
 * LoadOptionsText.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace hostfw {
namespace {

TEST(CommandLine, TakesEveryOptionBeforeTheImageAndTheRestAsArguments) {
  std::string error;
  // Shell.efi is the first word that is neither an option nor an option's value, so parsing of
  // options ends there. The later --vars x stays an argument and variables keeps "v". Repeated
  // --disk and --driver words add up in order, and --reboots=2 shows the joined form of a value.
  const auto line =
      ParseCommandLine({"--disk",    "a",          "--disk",   "b.img,ro", "--vars",       "v",       "--keys",
                        "k",         "--screen",   "s",        "--serial", "out",          "--clock", "virtual",
                        "--driver",  "d1.efi",     "--driver", "d2.efi",   "--fail-alloc", "7",       "--reboots=2",
                        "Shell.efi", "-nostartup", "--vars",   "x"},
                       &error);
  ASSERT_TRUE(line) << error;
  ASSERT_EQ(line->devices.disks.size(), 2u);
  EXPECT_EQ(line->devices.disks[1].path, "b.img");
  EXPECT_TRUE(line->devices.disks[1].readOnly);
  EXPECT_EQ(line->variables, "v");
  EXPECT_EQ(line->devices.keys, "k");
  EXPECT_EQ(line->devices.screen, "s");
  EXPECT_EQ(line->serial, "out");
  EXPECT_EQ(line->clock, ClockKind::Virtual);
  EXPECT_EQ(line->drivers, (std::vector<std::string>{"d1.efi", "d2.efi"}));
  EXPECT_EQ(line->failAllocation, 7u);
  EXPECT_EQ(line->reboots, 2u);
  EXPECT_EQ(line->image, "Shell.efi");
  EXPECT_EQ(line->arguments, (std::vector<std::string>{"-nostartup", "--vars", "x"}));
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<std::string> words;
    const char *error;
  };
  const Case cases[] = {
      {{"--boot", "x.efi"}, "--boot starts the boot options, not x.efi"},
      {{"--vars"}, "--vars needs a value"},
      {{"--clock", "fast", "x.efi"}, "real or virtual"},
      {{"--fail-alloc", "0", "x.efi"}, "from 1"},
      {{"--fail-alloc", "3x", "x.efi"}, "from 1"},
      {{"--reboots", "-1", "x.efi"}, "--reboots takes a count"},
      {{"--network", "tap0", "x.efi"}, "unknown option --network"},
      {{"--disk", "a,fast", "x.efi"}, "unknown setting 'fast'"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.words, &error));
    // The expected text is only a part of the message, so the wording around it may change.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Help wins over the unknown option that follows it.
  std::string error;
  EXPECT_TRUE(ParseCommandLine({"--help", "--bogus"}, &error)->help);
}

TEST(CommandLine, WithoutAnImageTheMachineBootsItsBootOptions) {
  std::string error;
  for (const std::vector<std::string> &words :
       {std::vector<std::string>{}, {"--boot"}, {"--menu", "Menudeck.efi", "--vars", "v"}}) {
    const auto line = ParseCommandLine(words, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->boot);
    EXPECT_TRUE(line->image.empty());
  }
  EXPECT_EQ(ParseCommandLine({"--menu", "Menudeck.efi"}, &error)->menuImage, "Menudeck.efi");
}

TEST(CommandLine, LoadOptionsNameTheImageAndQuoteWhatNeedsIt) {
  std::string error;
  auto line = ParseCommandLine({"build/images/Shell.efi", "-a", "two words", "say \"hi\"", ""}, &error);
  ASSERT_TRUE(line);
  // The image loses its directory. Words with spaces or quotes are quoted, an inner quote gets a
  // caret before it, and an empty argument stays visible as a pair of quotes.
  EXPECT_EQ(LoadOptionsText(*line), u"Shell.efi -a \"two words\" \"say ^\"hi^\"\" \"\"");
}

}  // namespace
}  // namespace hostfw
