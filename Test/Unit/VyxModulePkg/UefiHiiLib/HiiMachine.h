// A host machine with the platform's HII services, for the helpers that read and rewrite published lists.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <HiiServices.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Core/Machine.h"

class HiiMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EFI_HANDLE Services = nullptr;
    // The services must be installed first, because the last constructor looks up their protocols
    // and sets gHiiDatabase, which Publish and Export call through.
    ASSERT_EQ(HiiServicesInstall(Machine.SystemTable(), &Services), EFI_SUCCESS);
    ASSERT_EQ(UefiBootServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(UefiRuntimeServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(UefiHiiServicesLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
  }

  EFI_HII_HANDLE Publish(const UINT8 *List) {
    EFI_HII_HANDLE Handle = nullptr;
    EXPECT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List),
                                           nullptr, &Handle),
              EFI_SUCCESS);
    return Handle;
  }

  std::vector<UINT8> Export(EFI_HII_HANDLE Handle) {
    // The first call offers no room and only learns the size; the second fills a vector of exactly
    // that many bytes.
    UINTN Size = 0;
    EXPECT_EQ(gHiiDatabase->ExportPackageLists(gHiiDatabase, Handle, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<UINT8> List(Size);
    EXPECT_EQ(gHiiDatabase->ExportPackageLists(gHiiDatabase, Handle, &Size,
                                               reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(List.data())),
              EFI_SUCCESS);
    return List;
  }

  hostfw::Machine Machine;
};

// The packages of an exported list, each with its header.
inline std::vector<std::vector<UINT8>> Packages(const std::vector<UINT8> &List) {
  std::vector<std::vector<UINT8>> Result;
  for (std::size_t Offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER); Offset + 4 <= List.size();) {
    UINT32 Header = 0;
    std::memcpy(&Header, List.data() + Offset, 4);
    // The low 24 bits hold the package length, header included, and the top byte holds the type.
    // An end package, 04 00 00 DF, reads as 0xDF000004 and gives length 4.
    const std::size_t Length = Header & 0xFFFFFF;
    // A length of 0 would keep the loop at the same offset forever, and one past the end would
    // read outside the list. Either stops the walk, and the packages found so far are returned.
    if (Length < 4 || Offset + Length > List.size()) {
      break;
    }
    Result.emplace_back(List.begin() + std::ptrdiff_t(Offset), List.begin() + std::ptrdiff_t(Offset + Length));
    Offset += Length;
  }
  return Result;
}
