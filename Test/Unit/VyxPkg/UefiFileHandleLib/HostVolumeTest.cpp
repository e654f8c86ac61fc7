// The file-handle helpers over hostfw's directory-backed volume, the file protocol the shell meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <Library/FileHandleLib.h>
#include <Library/MemoryAllocationLib.h>

#include "Devices/Storage/DirectoryVolume.h"
#include "Devices/Storage/FileSystem.h"
#include "FakeMachine.h"

namespace {

// Fixture that gives each test its own temporary directory, opened as a volume and wrapped in a
// file system with Root as the open volume root. Handles obtained through Open are kept in Opened
// and closed in TearDown, so a test closes by hand only what it opened some other way.
class HostVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Machine.Reset();
    std::string Pattern = (std::filesystem::temp_directory_path() / "filehandle-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters in place, so Host may take its
    // value from Pattern only after this call.
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Host = Pattern;
    std::filesystem::create_directories(Host / "Dir" / "Empty");
    std::ofstream(Host / "Dir" / "a.txt") << "alpha";
    std::ofstream(Host / "Dir" / "B.efi") << "bravo!";
    std::ofstream(Host / "Dir" / "c") << "";
    std::string Error;
    Volume = hostfw::storage::DirectoryVolume::Open(Host.string(), Error);
    ASSERT_TRUE(Volume) << Error;
    FileSystem = std::make_unique<hostfw::storage::FileSystem>(*Volume);
    ASSERT_EQ(FileSystem->protocol()->OpenVolume(FileSystem->protocol(), &Root), EFI_SUCCESS);
  }

  void TearDown() override {
    // The order matters: files close before Root, the handle count is read while FileSystem still
    // exists, and FileSystem goes before the Volume it was built on. The pool check comes last so
    // that it also covers what closing the handles had to release.
    for (EFI_FILE_HANDLE Handle : Opened) {
      CloseFileHandle(Handle);
    }
    CloseFileHandle(Root);
    EXPECT_EQ(FileSystem->openHandles(), 0u);
    FileSystem.reset();
    Volume.reset();
    std::filesystem::remove_all(Host);
    EXPECT_EQ(Machine.Live.size(), 0u);
  }

  EFI_FILE_HANDLE Open(const std::u16string &Name, UINT64 Mode = EFI_FILE_MODE_READ) {
    EFI_FILE_HANDLE Handle = nullptr;
    // A failed open is reported but does not stop the test, and the caller then gets null. The
    // cast is needed because the protocol takes a non-const name.
    EXPECT_EQ(Root->Open(Root, &Handle, const_cast<CHAR16 *>(Name.c_str()), Mode, 0), EFI_SUCCESS) << "open";
    if (Handle != nullptr) {
      Opened.push_back(Handle);
    }
    return Handle;
  }

  FakeMachine &Machine = FakeMachine::Get();
  std::filesystem::path Host;
  std::unique_ptr<hostfw::storage::DirectoryVolume> Volume;
  std::unique_ptr<hostfw::storage::FileSystem> FileSystem;
  EFI_FILE_HANDLE Root = nullptr;
  std::vector<EFI_FILE_HANDLE> Opened;
};

// The names of a walk, sorted; empty when the walk found nothing.
std::vector<std::u16string> Walk(EFI_FILE_HANDLE Directory) {
  std::vector<std::u16string> Names;
  EFI_FILE_INFO *Entry = nullptr;
  // Finding nothing must also leave Entry null, since there is then no buffer for the caller to
  // free.
  const EFI_STATUS First = FindFirstDirEntry(Directory, &Entry);
  if (First == EFI_NOT_FOUND) {
    EXPECT_EQ(Entry, nullptr);
    return Names;
  }
  EXPECT_EQ(First, EFI_SUCCESS);
  // Each name is copied before FindNextDirEntry is given the same buffer again. Walk never frees
  // Entry itself, so the pool check in TearDown holds only if the helper releases the buffer when
  // it sets NoFile.
  for (BOOLEAN NoFile = FALSE; !NoFile && Entry != nullptr;) {
    Names.push_back(Entry->FileName);
    EXPECT_EQ(FindNextDirEntry(Directory, Entry, &NoFile), EFI_SUCCESS);
  }
  // Sorting makes the result independent of the order in which the volume lists entries. It
  // compares code units, so "B.efi" and "Empty" come before "a.txt".
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST_F(HostVolumeTest, WalkListsEveryEntryOfADirectory) {
  using Names = std::vector<std::u16string>;
  // FAT keeps "." and ".." in every directory but the root.
  EXPECT_EQ(Walk(Open(u"\\Dir")), (Names{u".", u"..", u"B.efi", u"Empty", u"a.txt", u"c"}));
  EXPECT_EQ(Walk(Open(u"\\Dir\\Empty")), (Names{u".", u".."}));

  std::string Error;
  // The same host directory that gave two dot entries as a subdirectory is now opened as a volume
  // of its own, where it is the root and has none.
  auto EmptyVolume = hostfw::storage::DirectoryVolume::Open((Host / "Dir" / "Empty").string(), Error);
  ASSERT_TRUE(EmptyVolume) << Error;
  hostfw::storage::FileSystem EmptyFileSystem(*EmptyVolume);
  EFI_FILE_HANDLE EmptyRoot = nullptr;
  ASSERT_EQ(EmptyFileSystem.protocol()->OpenVolume(EmptyFileSystem.protocol(), &EmptyRoot), EFI_SUCCESS);
  EXPECT_EQ(Walk(EmptyRoot), Names{}) << "an empty root answers EFI_NOT_FOUND";
  // This handle did not come from Open, so TearDown does not know it; it has to close while
  // EmptyFileSystem is still in scope.
  CloseFileHandle(EmptyRoot);
}

TEST_F(HostVolumeTest, InformationSizeAndKind) {
  EFI_FILE_HANDLE File = Open(u"\\Dir\\B.efi");
  UINT64 Size = 0;
  EXPECT_EQ(GetFileHandleSize(File, &Size), EFI_SUCCESS);
  EXPECT_EQ(Size, 6u);
  // The kind is answered as a status: EFI_SUCCESS for a directory and EFI_NOT_FOUND for a file, so
  // the result must not be read as a BOOLEAN.
  EXPECT_EQ(IsDirectoryHandle(File), EFI_NOT_FOUND);
  EXPECT_EQ(IsDirectoryHandle(Open(u"\\Dir")), EFI_SUCCESS);
  EFI_FILE_INFO *Entry = nullptr;
  EXPECT_EQ(FindFirstDirEntry(File, &Entry), EFI_NOT_FOUND) << "a file is not walked";

  EFI_FILE_INFO *Info = GetFileHandleInfo(File);
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(std::u16string(Info->FileName), u"B.efi");
  // The information is a pool buffer that belongs to the caller; without this free the pool check
  // in TearDown fails.
  PoolFree(Info);
}

TEST_F(HostVolumeTest, WriteReadPositionAndDelete) {
  EFI_FILE_HANDLE File = Open(u"\\Dir\\new.bin", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
  char Text[] = "written through the helpers";
  // The terminating zero is left out, so 27 bytes are written and the position afterwards is 27.
  UINTN Size = sizeof(Text) - 1;
  ASSERT_EQ(WriteFileHandle(File, &Size, Text), EFI_SUCCESS);
  EXPECT_EQ(FlushFileHandle(File), EFI_SUCCESS);
  UINT64 Position = 0;
  EXPECT_EQ(GetFileHandlePosition(File, &Position), EFI_SUCCESS);
  EXPECT_EQ(Position, sizeof(Text) - 1);
  // Offset 8 skips "written ", which leaves 27 - 8 = 19 bytes to read.
  ASSERT_EQ(SetFileHandlePosition(File, 8), EFI_SUCCESS);
  char Back[64] = {};
  // Size goes in as the room in Back and comes out as the bytes read. Asking for 64 with 19 left
  // is still a success, and the string below is built from the returned count.
  Size = sizeof(Back);
  ASSERT_EQ(ReadFileHandle(File, &Size, Back), EFI_SUCCESS);
  EXPECT_EQ(std::string(Back, Size), "through the helpers");

  EFI_FILE_INFO *Info = GetFileHandleInfo(File);
  ASSERT_NE(Info, nullptr);
  Info->Attribute |= EFI_FILE_READ_ONLY;
  EXPECT_EQ(SetFileHandleInfo(File, Info), EFI_SUCCESS);
  PoolFree(Info);
  // The information is read again from the handle, so the check sees what the file system kept and
  // not the buffer changed above.
  Info = GetFileHandleInfo(File);
  ASSERT_NE(Info, nullptr);
  EXPECT_NE(Info->Attribute & EFI_FILE_READ_ONLY, 0u);
  Info->Attribute &= ~EFI_FILE_READ_ONLY;
  EXPECT_EQ(SetFileHandleInfo(File, Info), EFI_SUCCESS);
  PoolFree(Info);

  // File is the last handle recorded, so pop_back removes the right one; left in the list, it
  // would be closed a second time by TearDown.
  Opened.pop_back();  // Delete closes the handle
  EXPECT_EQ(DeleteFileHandle(File), EFI_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(Host / "Dir" / "new.bin"));
}

}  // namespace
