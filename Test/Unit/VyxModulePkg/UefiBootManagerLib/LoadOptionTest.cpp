// Load-option variables on the host machine's variable store: names, strict parsing of hostile contents,
// numbering, adding, removing and reading them all.
#include <Library/BaseLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>

#include "BootManagerMachine.h"

namespace {

using LoadOptionTest = BootManagerTest;

// Drives the load-option functions of the boot manager library against a variable store that the
// base fixture provides. Set plants raw bytes under a variable name and Get reads them back, so
// the tests check both what the library makes of given contents and what it leaves behind. Records
// filled or read by the library hold memory of their own: they go through FillLoadOptionRecord or
// ReadLoadOptionVariable, are compared, and end in ReleaseLoadOption after their last use. The
// fixture is only an alias of BootManagerTest, so no state is added here.
TEST_F(LoadOptionTest, OnlyTypeNamesWithFourUpperCaseDigitsAreOptions) {
  struct Case {
    const CHAR16 *Name;
    bool Valid;
    LOAD_OPTION_TYPE Type;
    UINT16 Number;
  } const Cases[] = {
      {u"Boot00A1", true, LoadOptionTypeBoot, 0xA1},
      {u"Boot00a1", false, {}, 0},
      {u"Driver0010", true, LoadOptionTypeDriver, 0x10},
      {u"SysPrepFFFF", true, LoadOptionTypeSysPrep, 0xFFFF},
      {u"PlatformRecovery0002", true, LoadOptionTypePlatformRecovery, 2},
      {u"Boot001", false, {}, 0},
      {u"Boot00001", false, {}, 0},
      {u"BootOrder", false, {}, 0},
      {u"Key0001", false, {}, 0},
      {u"Boo", false, {}, 0},
      {u"", false, {}, 0},
  };
  for (const Case &C : Cases) {
    LOAD_OPTION_TYPE Type{};
    UINT16 Number = 0;
    // The message prints the length of the name, which tells the rows of wrong length apart;
    // "Boot00A1" and "Boot00a1" both print 8.
    EXPECT_EQ(bool(ParseLoadOptionName(C.Name, &Type, &Number)), C.Valid) << std::u16string(C.Name).size();
    // The outputs are compared for valid names only; what a refused name leaves in them is not
    // part of the contract tested here.
    if (C.Valid) {
      EXPECT_EQ(Type, C.Type);
      EXPECT_EQ(Number, C.Number);
    }
  }
}

// Compares the stored bytes with an independently built image first, and only then reads them
// back. A mistake made alike by writer and reader would pass the second check but not the first.
TEST_F(LoadOptionTest, WrittenOptionsHaveTheUefiLayout) {
  const Bytes Path = FilePathBytes(u"\\EFI\\BOOT\\X.EFI");
  LOAD_OPTION_RECORD Option;
  const UINT8 Optional[] = {1, 2, 3};
  ASSERT_EQ(FillLoadOptionRecord(&Option, 0x1F, LoadOptionTypeBoot, 1, u"Disk",
                                 reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()), Optional, 3),
            EFI_SUCCESS);
  ASSERT_EQ(WriteLoadOptionVariable(&Option), EFI_SUCCESS);
  // The number becomes four upper-case hex digits of the name: 0x1F is stored as Boot001F.
  EXPECT_EQ(Get(u"Boot001F"), LoadOptionBytes(1, u"Disk", Path, {1, 2, 3}));

  LOAD_OPTION_RECORD Read;
  ASSERT_EQ(ReadLoadOptionVariable(u"Boot001F", &gEfiGlobalVariableGuid, &Read), EFI_SUCCESS);
  // The result is an index into the array given, here of one record, so 0 means that the record
  // read back equals the one written.
  EXPECT_EQ(IndexOfLoadOption(&Option, &Read, 1), 0);
  EXPECT_EQ(Read.OptionNumber, 0x1Fu);
  ReleaseLoadOption(&Read);
  ReleaseLoadOption(&Option);
}

// Each malformed image is stored under the same name in turn, replacing the one before, and must
// be refused as a whole.
TEST_F(LoadOptionTest, HostileContentsAreRefused) {
  const Bytes Path = FilePathBytes(u"\\A");
  Bytes Unterminated = LoadOptionBytes(1, u"", {});
  // Six bytes are the fixed part, four of attributes and two of path list length. Cutting there
  // drops the description, and the five bytes added next are two characters and half a third, so a
  // scan for the NUL has to stop at an odd end, 11 bytes in.
  Unterminated.resize(6);
  Unterminated.insert(Unterminated.end(), {'a', 0, 'b', 0, 'c'});
  // The node cases break a walk in different ways: length 0 would never advance, length 2 is less
  // than the four-byte node header, and length 0x40 reaches 64 bytes into a list of 8. An end node
  // must be exactly four bytes long, and a list has to contain one.
  struct Case {
    const char *Name;
    Bytes Data;
  } const Cases[] = {
      {"six bytes", Bytes(6, 0)},
      {"description without its NUL", Unterminated},
      {"no path", LoadOptionBytes(1, u"x", {})},
      {"path list longer than the variable", LoadOptionBytes(1, u"x", Path, {}, UINT16(Path.size() + 1))},
      {"node of length 0", LoadOptionBytes(1, u"x", {0x04, 0x04, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00})},
      {"node of length 2", LoadOptionBytes(1, u"x", {0x04, 0x04, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00})},
      {"node past the list", LoadOptionBytes(1, u"x", {0x04, 0x04, 0x40, 0x00, 0x7F, 0xFF, 0x04, 0x00})},
      {"no end node", LoadOptionBytes(1, u"x", {0x01, 0x04, 0x04, 0x00})},
      {"end node of length 6", LoadOptionBytes(1, u"x", {0x7F, 0xFF, 0x06, 0x00, 0, 0})},
      {"half a node header", LoadOptionBytes(1, u"x", {0x7F, 0xFF})},
  };
  for (const Case &C : Cases) {
    Set(u"Boot0007", C.Data);
    LOAD_OPTION_RECORD Option;
    EXPECT_EQ(ReadLoadOptionVariable(u"Boot0007", &gEfiGlobalVariableGuid, &Option), EFI_INVALID_PARAMETER) << C.Name;
  }
  LOAD_OPTION_RECORD Option;
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot0099", &gEfiGlobalVariableGuid, &Option), EFI_NOT_FOUND);
  // No variable of this name exists either, so the status shows that the malformed name is
  // reported rather than the missing variable.
  EXPECT_EQ(ReadLoadOptionVariable(u"Boot00a1", &gEfiGlobalVariableGuid, &Option), EFI_INVALID_PARAMETER);
}

// A path list may hold several complete paths. The optional data has to be found by the stored
// list length, not by the first end node.
TEST_F(LoadOptionTest, OptionalDataStartsBehindTheWholeList) {
  Bytes List = FilePathBytes(u"\\A");
  const UINTN First = List.size();
  const Bytes Second = FilePathBytes(u"\\B");
  List.insert(List.end(), Second.begin(), Second.end());
  Set(u"Boot0003", LoadOptionBytes(1, u"Two paths", List, {9, 8}));
  LOAD_OPTION_RECORD Option;
  ASSERT_EQ(ReadLoadOptionVariable(u"Boot0003", &gEfiGlobalVariableGuid, &Option), EFI_SUCCESS);
  // The size is counted up to the first end node, so it equals the first path alone although the
  // record came from a list of two.
  EXPECT_EQ(GetDevicePathSize(Option.FilePath), First);
  // Data taken from behind the first path would be larger by the whole second path, Second.size()
  // + 2 bytes instead of 2.
  ASSERT_EQ(Option.OptionalDataSize, 2u);
  EXPECT_EQ(Option.OptionalData[0], 9);
  EXPECT_EQ(std::u16string(Option.Description), u"Two paths");
  ReleaseLoadOption(&Option);
}

TEST_F(LoadOptionTest, FreeNumbersSkipTheOrderBootNextAndOrphans) {
  // Starting at 0xFFFF makes the expected 0 proof that the function has written its output.
  UINT16 Number = 0xFFFF;
  ASSERT_EQ(LowestFreeOptionNumber(LoadOptionTypeBoot, &Number), EFI_SUCCESS);
  EXPECT_EQ(Number, 0);
  Set(u"BootOrder", Order({0, 1, 3}));
  // BootNext holds a single number in the same form as an order entry. With 0, 1 and 3 in the
  // order and 2 here, 4 is the first number left.
  Set(u"BootNext", Order({2}));
  ASSERT_EQ(LowestFreeOptionNumber(LoadOptionTypeBoot, &Number), EFI_SUCCESS);
  EXPECT_EQ(Number, 4);
  // BootNext still reserves 2, but 0 is free again because neither the order nor a variable uses
  // it.
  Set(u"BootOrder", Order({1}));
  ASSERT_EQ(LowestFreeOptionNumber(LoadOptionTypeBoot, &Number), EFI_SUCCESS);
  EXPECT_EQ(Number, 0);
  // An option outside the order (an operating system's, say) keeps its number.
  Set(u"Boot0000", LoadOptionBytes(1, u"os", FilePathBytes(u"\\os")));
  ASSERT_EQ(LowestFreeOptionNumber(LoadOptionTypeBoot, &Number), EFI_SUCCESS);
  // Now 0 is taken by its variable, 1 by the order and 2 by BootNext, which leaves 3.
  EXPECT_EQ(Number, 3);
}

TEST_F(LoadOptionTest, AppendAndRemoveKeepTheOrder) {
  const Bytes Path = FilePathBytes(u"\\S.EFI");
  LOAD_OPTION_RECORD Option;
  // The record starts without a number; appending picks one and writes it back into the record.
  ASSERT_EQ(FillLoadOptionRecord(&Option, LOAD_OPTION_NUMBER_UNASSIGNED, LoadOptionTypeBoot, 1, u"S",
                                 reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()), nullptr, 0),
            EFI_SUCCESS);
  Set(u"BootOrder", Order({5}));
  ASSERT_EQ(AppendLoadOption(&Option), EFI_SUCCESS);
  // Only 5 is in use, so the lowest free number is 0, and it goes to the end of the order, behind
  // 5.
  EXPECT_EQ(Option.OptionNumber, 0u);
  EXPECT_EQ(Get(u"BootOrder"), Order({5, 0}));
  // The record carries number 0 by now, so a second append would list the same option twice and is
  // refused.
  EXPECT_EQ(AppendLoadOption(&Option), EFI_ALREADY_STARTED);
  ASSERT_EQ(RemoveLoadOption(5, LoadOptionTypeBoot), EFI_NOT_FOUND);  // only in the order: the order loses it
  EXPECT_EQ(Get(u"BootOrder"), Order({0}));
  ASSERT_EQ(RemoveLoadOption(0, LoadOptionTypeBoot), EFI_SUCCESS);
  EXPECT_FALSE(Get(u"BootOrder"));  // an empty order is no variable
  EXPECT_FALSE(Get(u"Boot0000"));
  // Option numbers have 16 bits. Cut to that width, 0x10000 would become 0 and the call would
  // answer for option 0 instead of refusing.
  EXPECT_EQ(RemoveLoadOption(0x10000, LoadOptionTypeBoot), EFI_INVALID_PARAMETER);
  ReleaseLoadOption(&Option);
}

// Reading everything also repairs the store: entries that cannot be read leave the order, and the
// damaged variable is deleted.
TEST_F(LoadOptionTest, ReadingAllDropsMissingAndDamagedOptions) {
  Set(u"Boot0001", LoadOptionBytes(1, u"one", FilePathBytes(u"\\1")));
  // The only node has length 0, so this option exists but cannot be parsed. Number 3 in the order
  // below has no variable at all.
  Set(u"Boot0002", LoadOptionBytes(1, u"two", {0x04, 0x04, 0x00, 0x00}));
  Set(u"Boot0004", LoadOptionBytes(1, u"four", FilePathBytes(u"\\4")));
  Bytes Odd = Order({1, 2, 3, 4});
  Odd.push_back(0x07);  // a stray byte is no entry
  Set(u"BootOrder", Odd);
  UINTN Count = 0;
  LOAD_OPTION_RECORD *Options = ReadAllBootOptions(&Count);
  ASSERT_EQ(Count, 2u);
  EXPECT_EQ(std::u16string(Options[0].Description), u"one");
  EXPECT_EQ(std::u16string(Options[1].Description), u"four");
  ReleaseLoadOptionArray(Options, Count);
  // The rewritten order keeps the sequence of the survivors and loses the stray byte along with 2
  // and 3.
  EXPECT_EQ(Get(u"BootOrder"), Order({1, 4}));
  EXPECT_FALSE(Get(u"Boot0002"));

  Set(u"BootOrder", Order({}));
  Options = ReadAllBootOptions(&Count);
  // Count held 2 from the first read, so 0 shows that it is set for an empty result as well.
  EXPECT_EQ(Count, 0u);
  ReleaseLoadOptionArray(Options, Count);
}

TEST_F(LoadOptionTest, ManyEntriesAreReadAll) {
  Bytes Data;
  for (UINT16 Number = 0; Number < 150; ++Number) {
    Set(BootName(Number), LoadOptionBytes(1, u"n", FilePathBytes(u"\\n")));
    // Order entries are 16-bit values with the low byte first, so 150 of them make 300 bytes.
    Data.push_back(UINT8(Number));
    Data.push_back(UINT8(Number >> 8));
  }
  Set(u"BootOrder", Data);
  UINTN Count = 0;
  LOAD_OPTION_RECORD *Options = ReadAllBootOptions(&Count);
  EXPECT_EQ(Count, 150u);
  ReleaseLoadOptionArray(Options, Count);
}

TEST_F(LoadOptionTest, PathsOfOtherSizesNeverMatch) {
  const Bytes Short = FilePathBytes(u"\\A");
  const Bytes Long = FilePathBytes(u"\\A-long-name");
  LOAD_OPTION_RECORD Records[2];
  ASSERT_EQ(FillLoadOptionRecord(&Records[0], 0, LoadOptionTypeBoot, 1, u"x",
                                 reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Short.data()), nullptr, 0),
            EFI_SUCCESS);
  ASSERT_EQ(FillLoadOptionRecord(&Records[1], 1, LoadOptionTypeBoot, 1, u"x",
                                 reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Long.data()), nullptr, 0),
            EFI_SUCCESS);
  // Attributes and description are equal, so the path has to tell the records apart. Both
  // directions are tried, since a compare limited to the size of one side could read past the
  // shorter path or accept a partial match.
  EXPECT_EQ(IndexOfLoadOption(&Records[1], &Records[0], 1), -1);
  EXPECT_EQ(IndexOfLoadOption(&Records[0], &Records[1], 1), -1);
  // Record 0 is passed over and the match is reported by its place in the array, not merely as
  // found.
  EXPECT_EQ(IndexOfLoadOption(&Records[1], Records, 2), 1);
  ReleaseLoadOption(&Records[0]);
  ReleaseLoadOption(&Records[1]);
}

}  // namespace
