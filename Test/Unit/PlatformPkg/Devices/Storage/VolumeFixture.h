// A fixture tree in a fresh host directory, served through the file protocol.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Devices/Storage/DirectoryVolume.h"
#include "Devices/Storage/FileSystem.h"
#include "Guid/FileInfo.h"

namespace hostfw::storage {

// Closes a handle on destruction, unless Delete or Close already did.
struct FileCloser {
  void operator()(EFI_FILE_PROTOCOL *file) const { file->Close(file); }
};
using File = std::unique_ptr<EFI_FILE_PROTOCOL, FileCloser>;

class VolumeFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens relative to the root; the handle is null when the status is an error.
  EFI_STATUS open(const std::u16string &name, UINT64 mode, File &file, UINT64 attributes = 0,
                  EFI_FILE_PROTOCOL *from = nullptr);
  File mustOpen(const std::u16string &name, UINT64 mode = EFI_FILE_MODE_READ, UINT64 attributes = 0);
  // The file's EFI_FILE_INFO record and the name in it.
  std::vector<uint8_t> info(EFI_FILE_PROTOCOL *file);
  static EFI_FILE_INFO header(const std::vector<uint8_t> &record);
  static std::u16string recordName(const std::vector<uint8_t> &record);
  EFI_STATUS setInfo(EFI_FILE_PROTOCOL *file, const EFI_FILE_INFO &header, const std::u16string &name);
  std::vector<std::u16string> list(EFI_FILE_PROTOCOL *directory);
  std::string readAll(EFI_FILE_PROTOCOL *file);
  EFI_STATUS write(EFI_FILE_PROTOCOL *file, const std::string &data);

  std::filesystem::path host;
  std::unique_ptr<DirectoryVolume> volume;
  std::unique_ptr<FileSystem> fileSystem;
  File root;
};

inline constexpr UINT64 kRead = EFI_FILE_MODE_READ;
inline constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
inline constexpr UINT64 kCreate = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

}  // namespace hostfw::storage
