// A host machine for the boot manager library, with helpers that write and read global variables as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <Library/DxeServicesTableLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Core/Machine.h"

using Bytes = std::vector<UINT8>;

// Gives each test its own host machine and points the library's global service tables at it. Set
// and Get then reach variables through the runtime services, as the library does, so a test can
// prepare a variable, call the library and compare the bytes left behind. The free functions build
// load options, names and paths as plain bytes for that purpose.
class BootManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These constructors fill the global table pointers. They must run before each test, because
    // the pointers left by the previous one refer to a machine that is gone.
    ASSERT_EQ(UefiBootServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(UefiRuntimeServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(DxeServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
  }

  // The default 7 is non-volatile, boot-service and runtime access together, 1 + 2 + 4. A failed
  // assertion leaves only this helper, and the test goes on.
  static void Set(const std::u16string &Name, const Bytes &Data, UINT32 Attributes = 7) {
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(Name.c_str()), &gEfiGlobalVariableGuid, Attributes, Data.size(),
                               const_cast<UINT8 *>(Data.data())),
              EFI_SUCCESS);
  }
  static std::optional<Bytes> Get(const std::u16string &Name) {
    // With a size of 0 an existing variable answers that the buffer is too small and reports its
    // real size; any other answer is taken as absence.
    UINTN Size = 0;
    if (gRT->GetVariable(const_cast<CHAR16 *>(Name.c_str()), &gEfiGlobalVariableGuid, nullptr, &Size, nullptr) !=
        EFI_BUFFER_TOO_SMALL) {
      return std::nullopt;
    }
    Bytes Data(Size);
    EXPECT_EQ(
        gRT->GetVariable(const_cast<CHAR16 *>(Name.c_str()), &gEfiGlobalVariableGuid, nullptr, &Size, Data.data()),
        EFI_SUCCESS);
    return Data;
  }
  // Each number is written low byte first, so 0x0102 becomes 02 01.
  static Bytes Order(std::initializer_list<UINT16> Numbers) {
    Bytes Data;
    for (UINT16 Number : Numbers) {
      Data.push_back(UINT8(Number));
      Data.push_back(UINT8(Number >> 8));
    }
    return Data;
  }

  hostfw::Machine Machine;
};

// The contents of a load option as the UEFI layout has them, written independently of the library.
inline Bytes LoadOptionBytes(UINT32 Attributes, const std::u16string &Description, const Bytes &PathList,
                             const Bytes &Optional = {}, std::optional<UINT16> ListLength = std::nullopt) {
  Bytes Data(6);
  std::memcpy(Data.data(), &Attributes, 4);
  // A test can pass its own length to make an option whose header disagrees with the path list
  // that follows.
  const UINT16 Length = ListLength.value_or(UINT16(PathList.size()));
  std::memcpy(Data.data() + 4, &Length, 2);
  for (char16_t Character : Description) {
    Data.push_back(UINT8(Character));
    Data.push_back(UINT8(Character >> 8));
  }
  Data.push_back(0);
  Data.push_back(0);
  Data.insert(Data.end(), PathList.begin(), PathList.end());
  // The optional data has no length field; it is whatever remains after the path list.
  Data.insert(Data.end(), Optional.begin(), Optional.end());
  return Data;
}

inline std::u16string BootName(UINT16 Number) {
  std::u16string Name = u"Boot";
  // Takes the digits from the top down, always four and in upper case: 0x1A gives Boot001A.
  for (int Shift = 12; Shift >= 0; Shift -= 4) {
    Name += u"0123456789ABCDEF"[(Number >> Shift) & 0xF];
  }
  return Name;
}

// A file-path node naming Name, then the end of the path.
inline Bytes FilePathBytes(const std::u16string &Name) {
  // The node's length is its 4-byte header plus the name with its NUL, 2 bytes a character: "\\x"
  // gives 4 + 2 * 3 = 10. Only the low length byte is filled in, so a name may have at most 124
  // characters.
  Bytes Path = {0x04, 0x04, UINT8(4 + 2 * (Name.size() + 1)), 0};
  for (char16_t Character : Name) {
    Path.push_back(UINT8(Character));
    Path.push_back(UINT8(Character >> 8));
  }
  // The first two zeros are the name's NUL; the other four bytes are the end node.
  Path.insert(Path.end(), {0, 0, 0x7F, 0xFF, 0x04, 0x00});
  return Path;
}
