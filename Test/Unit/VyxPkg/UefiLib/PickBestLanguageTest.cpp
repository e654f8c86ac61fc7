/*
 * Checks which supported language code is chosen for a list of candidates, both for codes
 * separated by semicolons and for codes packed three letters each. A table drives the main test:
 * each row calls PickBestLanguage, and Taken turns the pool result into text and frees it. The
 * pool of the shared FakeMachine must therefore be empty once all rows have run.
 */
#include <gtest/gtest.h>

#include <string>

#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>

#include "FakeMachine.h"

namespace {

// The choice as text ("" for none); the pool copy is freed.
std::string Taken(CHAR8 *Best) {
  if (Best == nullptr) {
    return "";
  }
  std::string Text = Best;
  PoolFree(Best);
  return Text;
}

TEST(PickBestLanguage, FirstSupportedCodeTheCandidateIsAPrefixOf) {
  FakeMachine &Firmware = FakeMachine::Get();
  Firmware.Reset();
  struct Case {
    const char *Supported;
    UINTN Mode;
    const char *First;
    const char *Second;
    const char *Expected;
  } const Cases[] = {
      {"en-US;fr-FR", PickRfc4646, "en", nullptr, "en-US"},
      {"en-US;fr-FR", PickRfc4646, "fr-FR-x", nullptr, "fr-FR"},
      {"en-US;fr-FR", PickRfc4646, "de", "fr", "fr-FR"},
      {"en-US;fr-FR", PickRfc4646, "de", nullptr, ""},
      {"en-US;fr-FR", PickRfc4646, "e", nullptr, "en-US"},
      {"en-US;fr-FR", PickRfc4646, "fr-FR;en-US", nullptr, "fr-FR"},
      {"en-US;fr-FR", PickRfc4646, "", "fr", "fr-FR"},
      {"en;en-US", PickRfc4646, "en-US", nullptr, "en-US"},
      {";;en-US;", PickRfc4646, "en-US", nullptr, "en-US"},
      {"en-US;fr-FR", PickRfc4646, "EN", nullptr, ""},
      {"", PickRfc4646, "en", nullptr, ""},
      {"engfra", PickIso639, "fra", nullptr, "fra"},
      {"engfra", PickIso639, "fr", nullptr, "fra"},
      {"engfra", PickIso639, "francais", nullptr, "fra"},
      {"engfra", PickIso639, "deu", "eng", "eng"},
      {"engfra", PickIso639, "en-US", nullptr, ""},
      {"engde", PickIso639, "de", nullptr, "de"},
      {"engfra", 7, "fra", nullptr, "fra"},
  };
  // Candidates are tried in order and may be shortened: "fr-FR-x" ends up at "fr-FR". A candidate
  // may be shorter than the code it selects but must match its case. In packed mode three letters
  // are compared, so "francais" finds "fra", while "en-US" is compared as "en-" and finds nothing.
  for (const Case &C : Cases) {
    // A null Second already ends the candidate list; the null after it is needed when both
    // candidates are given.
    EXPECT_EQ(Taken(PickBestLanguage(C.Supported, C.Mode, C.First, C.Second, static_cast<const CHAR8 *>(nullptr))),
              C.Expected)
        << C.Supported << " / " << C.First << " / " << (C.Second ? C.Second : "-");
  }
  EXPECT_EQ(Firmware.Live.size(), 0u);
}

TEST(PickBestLanguage, NoCandidatesGivesNothing) {
  FakeMachine::Get().Reset();
  EXPECT_EQ(PickBestLanguage("en-US", PickRfc4646, static_cast<const CHAR8 *>(nullptr)), nullptr);
}

}  // namespace
