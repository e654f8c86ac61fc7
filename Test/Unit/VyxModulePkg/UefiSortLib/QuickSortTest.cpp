/*
 * Checks the sort library on plain integers and records, on strings and on device paths.
 * QuickSortRecurse gets its comparison and one element of scratch room from the caller, while
 * QuickSortBuffer takes just an array of paths and its count and allocates its own scratch room.
 * The string and path tests install a small case-folding collation in the firmware double before
 * sorting, since both orders depend on it. Results are compared with std::sort, with a known order
 * or with neighbouring elements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <Library/SortLib.h>
#include <Protocol/UnicodeCollation.h>

#include "AssertionCapture.h"
#include "DevicePathBytes.h"
#include "FakeMachine.h"

namespace {

// Compares instead of subtracting, because the random items span the whole int range and a
// difference such as 2147483647 - (-1) would overflow.
INTN EFIAPI CompareInts(const VOID *First, const VOID *Second) {
  const int A = *static_cast<const int *>(First);
  const int B = *static_cast<const int *>(Second);
  return A < B ? -1 : (A > B ? 1 : 0);
}

struct Record {
  UINT32 Key;
  UINT8 Payload[13];  // an odd size: the sort must move whole elements of any size
};

INTN EFIAPI CompareRecords(const VOID *First, const VOID *Second) {
  // Widening the keys before subtracting keeps the sign: 3 - 5 gives -2, where UINT32 arithmetic
  // would wrap to a large positive number.
  return INTN(static_cast<const Record *>(First)->Key) - INTN(static_cast<const Record *>(Second)->Key);
}

TEST(QuickSortRecurse, AgreesWithStdSort) {
  // The fixed seed gives the same items on every run, so a failure can be repeated.
  std::mt19937 Random(7);
  struct Case {
    const char *Name;
    std::vector<int> Items;
  };
  std::vector<Case> Cases = {{"one", {5}}, {"two reversed", {2, 1}}, {"all equal", std::vector<int>(50, 3)}};
  // Long sorted and reversed inputs are the classic worst case: a quicksort that takes its pivot
  // from one end would recurse about once per element, here 5000 levels deep.
  std::vector<int> Sorted(5000), Reversed(5000), Random100(100), RandomFew(3000);
  for (int Index = 0; Index < 5000; Index++) {
    Sorted[Index] = Index;
    Reversed[Index] = 5000 - Index;
  }
  for (int &Item : Random100) {
    Item = int(Random());
  }
  for (int &Item : RandomFew) {
    Item = int(Random() % 8);  // many duplicates
  }
  Cases.push_back({"sorted", Sorted});
  Cases.push_back({"reversed", Reversed});
  Cases.push_back({"random", Random100});
  Cases.push_back({"random with duplicates", RandomFew});
  for (Case &C : Cases) {
    std::vector<int> Expected = C.Items;
    std::sort(Expected.begin(), Expected.end());
    // The sort needs room for exactly one element to swap through, so the scratch variable has the
    // element's type.
    int Scratch = 0;
    QuickSortRecurse(C.Items.data(), C.Items.size(), sizeof(int), CompareInts, &Scratch);
    EXPECT_EQ(C.Items, Expected) << C.Name;
  }
}

TEST(QuickSortRecurse, MovesWholeElementsOfAnySize) {
  std::mt19937 Random(11);
  std::vector<Record> Records(300);
  for (Record &R : Records) {
    R.Key = Random() % 1000;
    // The payload repeats the low byte of the key, so 300 (0x12C) fills it with 0x2C. A sort that
    // moved only part of a record would separate the two, and the loop below would notice.
    std::memset(R.Payload, int(R.Key & 0xFF), sizeof(R.Payload));
  }
  Record Scratch;
  QuickSortRecurse(Records.data(), Records.size(), sizeof(Record), CompareRecords, &Scratch);
  for (size_t Index = 0; Index < Records.size(); Index++) {
    if (Index > 0) {
      // Only non-decreasing keys are required, as quicksort may change the order of records with
      // equal keys.
      EXPECT_LE(Records[Index - 1].Key, Records[Index].Key);
    }
    for (UINT8 Byte : Records[Index].Payload) {
      EXPECT_EQ(Byte, Records[Index].Key & 0xFF);
    }
  }
}

TEST(QuickSortRecurse, NothingToSortIsLeftAlone) {
  int Items[] = {3, 2, 1};
  int Scratch = 0;
  // The three calls cover an element size of zero, a count of zero and a single element. The array
  // starts in descending order, so a sort that did run over it would change its ends.
  QuickSortRecurse(Items, 3, 0, CompareInts, &Scratch);
  QuickSortRecurse(Items, 0, sizeof(int), CompareInts, &Scratch);
  QuickSortRecurse(Items, 1, sizeof(int), CompareInts, &Scratch);
  EXPECT_EQ(Items[0], 3);
  EXPECT_EQ(Items[2], 1);
}

// A collation that folds ASCII letters, enough to see the compare go through the protocol.
INTN EFIAPI FoldingStriColl(EFI_UNICODE_COLLATION_PROTOCOL *, CHAR16 *First, CHAR16 *Second) {
  // Lower-case ASCII letters lie 32 above their capitals: 'a' is 97 and 'A' is 65.
  auto Fold = [](CHAR16 C) { return C >= u'a' && C <= u'z' ? CHAR16(C - 32) : C; };
  // Testing First for the terminator is enough. If Second ends sooner, its zero differs from the
  // current character and the loop stops there. A prefix sorts first: "ALPHA" against "alpha2"
  // ends as 0 - '2', which is negative.
  while (*First != 0 && Fold(*First) == Fold(*Second)) {
    First++;
    Second++;
  }
  return INTN(Fold(*First)) - INTN(Fold(*Second));
}

// The library keeps the first collation it finds for the life of the image, so every test offers
// this same one.
EFI_UNICODE_COLLATION_PROTOCOL Collation = {.StriColl = FoldingStriColl};
int CollationHandle;

TEST(CaseInsensitiveStringCompare, SortsThroughTheCollationProtocol) {
  FakeMachine &Firmware = FakeMachine::Get();
  Firmware.Reset();
  Firmware.InstallProtocol(&CollationHandle, gEfiUnicodeCollation2ProtocolGuid, &Collation);
  // The elements are pointers, so the comparison receives the addresses of two pointers and the
  // scratch room is a single pointer. Ordering by raw character codes would put "Beta0" and
  // "Gamma" before "alpha2".
  const CHAR16 *Names[] = {u"beta", u"ALPHA", u"Gamma", u"alpha2", u"Beta0"};
  const CHAR16 *Scratch = nullptr;
  QuickSortRecurse(Names, 5, sizeof(Names[0]), CaseInsensitiveStringCompare, &Scratch);
  std::vector<std::u16string> Got(Names, Names + 5);
  EXPECT_EQ(Got, (std::vector<std::u16string>{u"ALPHA", u"alpha2", u"beta", u"Beta0", u"Gamma"}));
}

}  // namespace

namespace {

class DevicePathSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Firmware.Reset();
    Firmware.InstallProtocol(&CollationHandle, gEfiUnicodeCollation2ProtocolGuid, &Collation);
  }
  void TearDown() override { EXPECT_EQ(Firmware.Live.size(), 0u); }

  static Bytes FilePath(const std::u16string &Name) {
    Bytes Data;
    // The name is stored as little-endian 16-bit characters, and the added terminator is part of
    // the node's data.
    for (char16_t C : Name + u'\0') {
      Data.push_back(UINT8(C));
      Data.push_back(UINT8(C >> 8));
    }
    return Join({Node(0x04, 0x04, Data), End});
  }

  FakeMachine &Firmware = FakeMachine::Get();
};

TEST_F(DevicePathSortTest, PathsSortByTheirTextWithoutRegardToCase) {
  const Bytes PciRoot = Node(0x02, 0x01, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
  const Bytes Device0 = Join({PciRoot, Node(0x01, 0x01, {0, 0}), End});  // PciRoot(0x0)/Pci(0x0,0x0)
  const Bytes Device1 = Join({PciRoot, Node(0x01, 0x01, {0, 1}), End});  // PciRoot(0x0)/Pci(0x1,0x0)
  const Bytes Lower = FilePath(u"\\a.efi");
  const Bytes Upper = FilePath(u"\\B.efi");
  // The node states a length of 3, less than its own four-byte header, so the path cannot be
  // turned into text.
  const Bytes Malformed = Join({{0x01, 0x01, 0x03, 0x00}, End});
  const EFI_DEVICE_PATH_PROTOCOL *Paths[] = {AsPath(Upper), AsPath(Device1), nullptr,
                                             AsPath(Lower), AsPath(Device0), AsPath(Malformed)};
  QuickSortBuffer(Paths, std::size(Paths));
  // Paths without text come first, null before malformed. 'P' (0x50) sorts before '\' (0x5C),
  // which puts the devices ahead of the files. Folding puts "\a.efi" before "\B.efi"; by raw codes
  // 'B' (0x42) would come before 'a' (0x61).
  const EFI_DEVICE_PATH_PROTOCOL *Expected[] = {nullptr,         AsPath(Malformed), AsPath(Device0),
                                                AsPath(Device1), AsPath(Lower),     AsPath(Upper)};
  for (size_t Index = 0; Index < std::size(Paths); Index++) {
    // Compares addresses, since the sort reorders the pointers and leaves the paths where they
    // are.
    EXPECT_EQ(Paths[Index], Expected[Index]) << Index;
  }
}

TEST_F(DevicePathSortTest, LongSortedAndReversedInputs) {
  std::vector<Bytes> Storage;
  for (int Index = 0; Index < 200; Index++) {
    char Name[16];
    // Padding to four digits makes text order equal to number order; without it "\f10" would sort
    // before "\f9".
    std::snprintf(Name, sizeof(Name), "\\f%04d", Index);
    Storage.push_back(FilePath(std::u16string(Name, Name + std::strlen(Name))));
  }
  // The pointers are collected only after Storage has stopped growing, so that no reallocation can
  // invalidate them.
  std::vector<const EFI_DEVICE_PATH_PROTOCOL *> Sorted;
  for (const Bytes &Path : Storage) {
    Sorted.push_back(AsPath(Path));
  }
  std::vector<const EFI_DEVICE_PATH_PROTOCOL *> Paths = Sorted;
  QuickSortBuffer(Paths.data(), Paths.size());
  EXPECT_EQ(Paths, Sorted);
  std::reverse(Paths.begin(), Paths.end());
  QuickSortBuffer(Paths.data(), Paths.size());
  EXPECT_EQ(Paths, Sorted);
}

TEST_F(DevicePathSortTest, NoScratchRoomLeavesThePathsAlone) {
  const Bytes First = FilePath(u"\\b");
  const Bytes Second = FilePath(u"\\a");
  const EFI_DEVICE_PATH_PROTOCOL *Paths[] = {AsPath(First), AsPath(Second)};
  // Set after the paths are built, so the sort's own scratch allocation is what fails. The paths
  // start in the wrong order, "\b" before "\a", so finding the first one still in place shows that
  // nothing was moved.
  Firmware.FailAllocations = true;
  AssertionCapture Capture;
  QuickSortBuffer(Paths, 2);
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"Buffer != ((void *) 0)"});
  EXPECT_EQ(Paths[0], AsPath(First));
}

}  // namespace
