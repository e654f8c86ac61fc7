// The load-option reader on variable data from outside: every piece must lie inside the data, and the data is
// held in a buffer of exactly its size so that the sanitizer sees any read beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <Library/MemoryAllocationLib.h>
#include <Uefi/UefiLoadOption.h>

#include "BcfgCommand.h"
#include "ShellFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes &Part : Parts) {
    Out.insert(Out.end(), Part.begin(), Part.end());
  }
  return Out;
}

// Builds the 6-byte fixed part by hand: four attribute bytes holding 1, then the path list length,
// low byte first, so Header(12) ends in 12, 0. The length is only what the caller claims, which
// lets a case disagree with the bytes that follow.
Bytes Header(std::uint16_t PathLength) {
  return {1, 0, 0, 0, static_cast<std::uint8_t>(PathLength), static_cast<std::uint8_t>(PathLength >> 8)};
}

const Bytes kDescription = {'A', 0, 'B', 0, 0, 0};   // "AB"
const Bytes kFileNode = {4, 4, 8, 0, 'x', 0, 0, 0};  // a file-path node of 8 bytes
const Bytes kEnd = {0x7f, 0xff, 4, 0};

struct Case {
  const char *What;
  Bytes Data;
  bool Valid;
  std::size_t OptionalDataSize;
};

class LoadOptionTest : public ::testing::TestWithParam<Case> {};

TEST_P(LoadOptionTest, ReadsOnlyWhatLiesInsideTheData) {
  const Case &C = GetParam();
  BCFG_LOAD_OPTION_VIEW View{};
  // An empty vector may still return a non-null data(), so the no-data case passes nullptr
  // explicitly.
  const EFI_STATUS Status = BcfgParseLoadOption(C.Data.empty() ? nullptr : C.Data.data(), C.Data.size(), &View);
  ASSERT_EQ(Status, C.Valid ? EFI_SUCCESS : EFI_VOLUME_CORRUPTED) << C.What;
  if (C.Valid) {
    EXPECT_EQ(std::u16string(View.Description), u"AB") << C.What;
    EXPECT_EQ(View.OptionalDataSize, C.OptionalDataSize) << C.What;
    // Optional data is the exact tail of the input. With none, the pointer must still stand at the
    // end of the data.
    EXPECT_EQ(View.OptionalData + View.OptionalDataSize, C.Data.data() + C.Data.size()) << C.What;
  }
}

// The path cases turn on lengths: kFileNode and kEnd take 8 + 4 = 12 bytes. Header(12) with only
// the 8-byte node present runs past the data, Header(10) keeps just 2 of the end node's 4 bytes,
// and a node claiming 16 bytes overruns a list of 12. A list of length 0 needs no end node, so {9,
// 9} after it is optional data.
INSTANTIATE_TEST_SUITE_P(
    Options, LoadOptionTest,
    ::testing::Values(
        Case{"no data", {}, false, 0}, Case{"shorter than the header", {1, 0, 0, 0, 0}, false, 0},
        Case{"header alone", Header(0), false, 0},
        Case{"description without its NUL", Cat({Header(0), {'A', 0, 'B', 0}}), false, 0},
        Case{"description ending in half a character", Cat({Header(0), {'A', 0, 0}}), false, 0},
        Case{"path list longer than the data", Cat({Header(12), kDescription, kFileNode}), false, 0},
        Case{"path without an end node", Cat({Header(8), kDescription, kFileNode}), false, 0},
        Case{"node of length 0", Cat({Header(12), kDescription, {4, 4, 0, 0}, kEnd}), false, 0},
        Case{"node shorter than its header", Cat({Header(12), kDescription, {4, 4, 3, 0}, kEnd}), false, 0},
        Case{"node running past the list", Cat({Header(12), kDescription, {4, 4, 16, 0, 0, 0, 0, 0}, kEnd}), false, 0},
        Case{"end node cut short by the list length", Cat({Header(10), kDescription, kFileNode, kEnd}), false, 0},
        Case{"empty path list", Cat({Header(0), kDescription, {9, 9}}), true, 2},
        Case{"path and no optional data", Cat({Header(12), kDescription, kFileNode, kEnd}), true, 0},
        Case{"path and optional data", Cat({Header(12), kDescription, kFileNode, kEnd, {1, 2, 3}}), true, 3}));

class LoadOptionBuildTest : public ShellFixture {};

// The builder gets the path without a length, so only its end node bounds it. The expected size is
// 6 + 6 + 12 + 3 = 27 bytes.
TEST_F(LoadOptionBuildTest, WhatIsBuiltIsTheWrittenLayout) {
  const Bytes Path = Cat({kFileNode, kEnd});
  const std::uint8_t Optional[] = {7, 8, 9};
  UINTN Size = 0;
  VOID *Option =
      BcfgBuildLoadOption(LOAD_OPTION_ACTIVE, u"AB", reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                          Optional, sizeof(Optional), &Size);
  ASSERT_NE(Option, nullptr);
  // The bytes are copied out before PoolFree releases the block.
  const Bytes Built(static_cast<std::uint8_t *>(Option), static_cast<std::uint8_t *>(Option) + Size);
  PoolFree(Option);
  EXPECT_EQ(Built, Cat({Header(12), kDescription, Path, {7, 8, 9}}));
}

}  // namespace
