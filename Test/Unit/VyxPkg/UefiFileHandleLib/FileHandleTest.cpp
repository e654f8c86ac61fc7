/*
 * Runs the file-handle library against a fake file: thin wrappers, information queries, directory
 * walks and a helper that prepends to a growing string. A wrapper's call ends in the fake's
 * protocol members, and tests compare the returned status with the fake's answer and its call log.
 * Pool memory comes from the shared fake machine, which must be empty after a test. Tests
 * therefore free what they are handed, except the entry buffer of a finished walk, which the
 * library frees.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <Library/FileHandleLib.h>
#include <Library/MemoryAllocationLib.h>

#include "FakeFile.h"
#include "FakeMachine.h"

namespace {

using Calls = std::vector<std::string>;

class FileHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { Firmware.Reset(); }
  void TearDown() override { EXPECT_EQ(Firmware.Live.size(), 0u); }
  FakeMachine &Firmware = FakeMachine::Get();
  // GoogleTest builds a new fixture for each test, so the file starts as an empty plain file with
  // no calls logged. The machine is shared between tests and needs its reset.
  FakeFile File;
};

TEST_F(FileHandleTest, WrappersRefuseMissingArgumentsWithoutCallingAnything) {
  UINT64 Position = 0;
  UINTN Size = 0;
  EFI_FILE_INFO Info{};
  EFI_FILE_INFO *Found = nullptr;
  BOOLEAN NoFile = FALSE;
  EFI_FILE_HANDLE Handle = File.Handle();
  // Where a function takes an output or information pointer, a valid handle with that pointer
  // missing may be tried as well. The check must come before the protocol is touched, which the
  // empty call log proves.
  const std::function<EFI_STATUS()> Refused[] = {
      [&] { return FlushFileHandle(nullptr); },
      [&] { return GetFileHandlePosition(nullptr, &Position); },
      [&] { return GetFileHandlePosition(Handle, nullptr); },
      [&] { return SetFileHandlePosition(nullptr, 0); },
      [&] { return DeleteFileHandle(nullptr); },
      [&] { return CloseFileHandle(nullptr); },
      [&] { return WriteFileHandle(nullptr, &Size, &Info); },
      [&] { return ReadFileHandle(nullptr, &Size, &Info); },
      [&] { return SetFileHandleInfo(nullptr, &Info); },
      [&] { return SetFileHandleInfo(Handle, nullptr); },
      [&] { return GetFileHandleSize(nullptr, &Position); },
      [&] { return GetFileHandleSize(Handle, nullptr); },
      [&] { return IsDirectoryHandle(nullptr); },
      [&] { return FindFirstDirEntry(nullptr, &Found); },
      [&] { return FindFirstDirEntry(Handle, nullptr); },
      [&] { return FindNextDirEntry(nullptr, &Info, &NoFile); },
  };
  for (size_t Index = 0; Index < std::size(Refused); Index++) {
    EXPECT_EQ(Refused[Index](), EFI_INVALID_PARAMETER) << "case " << Index;
  }
  EXPECT_EQ(File.Calls, Calls{});
  // This function returns a pointer, so it refuses with null where the others give a status.
  EXPECT_EQ(GetFileHandleInfo(nullptr), nullptr);
}

TEST_F(FileHandleTest, WrappersPassTheMembersAnswerOn) {
  EFI_FILE_HANDLE Handle = File.Handle();
  UINT64 Position = 0;
  UINTN Size = 1;
  UINT8 Byte = 0;
  EFI_FILE_INFO Info{};
  Info.Size = sizeof(Info);
  struct Case {
    std::function<EFI_STATUS()> Call;
    // Warnings and errors alike must come back unchanged. The three members that answer
    // EFI_SUCCESS are told apart by the call log.
    EFI_STATUS Status;
    const char *Member;
  } const Cases[] = {
      {[&] { return FlushFileHandle(Handle); }, EFI_WARN_WRITE_FAILURE, "Flush"},
      {[&] { return DeleteFileHandle(Handle); }, EFI_WARN_DELETE_FAILURE, "Delete"},
      {[&] { return CloseFileHandle(Handle); }, EFI_WARN_STALE_DATA, "Close"},
      {[&] { return WriteFileHandle(Handle, &Size, &Byte); }, EFI_VOLUME_FULL, "Write"},
      {[&] { return ReadFileHandle(Handle, &Size, &Byte); }, EFI_SUCCESS, "Read"},
      {[&] { return SetFileHandlePosition(Handle, 7); }, EFI_SUCCESS, "SetPosition"},
      {[&] { return GetFileHandlePosition(Handle, &Position); }, EFI_SUCCESS, "GetPosition"},
      {[&] { return SetFileHandleInfo(Handle, &Info); }, EFI_WRITE_PROTECTED, "SetInfo"},
  };
  for (const Case &C : Cases) {
    // Leaves the log with this row's calls alone, so the comparison also fails if a wrapper calls
    // a second member.
    File.Calls.clear();
    EXPECT_EQ(C.Call(), C.Status) << C.Member;
    EXPECT_EQ(File.Calls, Calls{C.Member});
  }
  // The fake's GetPosition writes 42, so the value shows that the caller's pointer reached it.
  EXPECT_EQ(Position, 42u);
}

TEST_F(FileHandleTest, InformationGivesSizeAndKind) {
  File.FileSize = 1234;
  UINT64 Size = 0;
  EXPECT_EQ(GetFileHandleSize(File.Handle(), &Size), EFI_SUCCESS);
  EXPECT_EQ(Size, 1234u);
  // A plain file is reported as EFI_NOT_FOUND, so a caller must tell this "no" apart from a real
  // failure such as EFI_OUT_OF_RESOURCES.
  EXPECT_EQ(IsDirectoryHandle(File.Handle()), EFI_NOT_FOUND);
  File.Directory = true;
  EXPECT_EQ(IsDirectoryHandle(File.Handle()), EFI_SUCCESS);
  EFI_FILE_INFO *Info = GetFileHandleInfo(File.Handle());
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(std::u16string(Info->FileName), u"self");
  PoolFree(Info);
}

TEST_F(FileHandleTest, InformationThatCannotBeReadIsReported) {
  // One failing query surfaces differently by function: null for the information, EFI_DEVICE_ERROR
  // for the size and EFI_INVALID_PARAMETER for the directory functions.
  File.InfoStatus = EFI_UNSUPPORTED;
  UINT64 Size = 0;
  EXPECT_EQ(GetFileHandleInfo(File.Handle()), nullptr);
  EXPECT_EQ(GetFileHandleSize(File.Handle(), &Size), EFI_DEVICE_ERROR);
  EXPECT_EQ(IsDirectoryHandle(File.Handle()), EFI_INVALID_PARAMETER);
  EFI_FILE_INFO *Entry = nullptr;
  EXPECT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_INVALID_PARAMETER);

  File.InfoStatus = EFI_SUCCESS;
  // The query itself works again and the pool fails instead. The directory functions now answer
  // EFI_OUT_OF_RESOURCES, so the two causes stay distinguishable.
  Firmware.FailAllocations = true;
  EXPECT_EQ(GetFileHandleInfo(File.Handle()), nullptr);
  EXPECT_EQ(IsDirectoryHandle(File.Handle()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_OUT_OF_RESOURCES);
}

TEST_F(FileHandleTest, DirectoryWalkVisitsEveryEntryAndFreesTheBuffer) {
  File.Directory = true;
  File.Entries = {u"one", u"two", u"three"};
  // Without a rewind the first read would deliver "three" and the walk would miss the two entries
  // before it.
  File.NextEntry = 2;  // the walk starts over from the first entry
  EFI_FILE_INFO *Entry = nullptr;
  ASSERT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_SUCCESS);
  ASSERT_NE(Entry, nullptr);
  // The name is copied out because the next step writes its entry into the same buffer.
  std::vector<std::u16string> Seen = {Entry->FileName};
  BOOLEAN NoFile = FALSE;
  while (true) {
    ASSERT_EQ(FindNextDirEntry(File.Handle(), Entry, &NoFile), EFI_SUCCESS);
    // The end arrives as a success with NoFile set. Entry is then freed and must not be read; the
    // check below uses just its address.
    if (NoFile) {
      break;
    }
    Seen.push_back(Entry->FileName);
  }
  EXPECT_EQ(Seen, File.Entries);
  EXPECT_EQ(Firmware.Live.count(Entry), 0u) << "the buffer is freed once the walk ends";
}

TEST_F(FileHandleTest, DirectoryWalkEndsWithNothingOnFilesAndEmptyDirectories) {
  EFI_FILE_INFO *Entry = nullptr;
  EXPECT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_NOT_FOUND) << "a plain file";
  EXPECT_EQ(Entry, nullptr);
  File.Directory = true;
  EXPECT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_NOT_FOUND) << "an empty directory";
  // Entry stays null in both cases, so the caller has nothing to free.
  EXPECT_EQ(Entry, nullptr);
}

TEST_F(FileHandleTest, AnEntryTooLargeForTheBufferIsReported) {
  File.Directory = true;
  File.Entries = {u"short", std::u16string(261, u'n')};
  EFI_FILE_INFO *Entry = nullptr;
  ASSERT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_SUCCESS);
  BOOLEAN NoFile = FALSE;
  // A failed step is not the end of the walk: NoFile stays FALSE and the buffer still belongs to
  // the caller, who frees it below.
  EXPECT_EQ(FindNextDirEntry(File.Handle(), Entry, &NoFile), EFI_BUFFER_TOO_SMALL);
  EXPECT_FALSE(NoFile);
  PoolFree(Entry);

  // The limit lies between 260 characters, 522 bytes with the NUL, and 261, which take 524.
  // NextEntry is still 1 from the walk above, so without the rewind this one-entry directory would
  // look finished.
  File.Entries = {std::u16string(260, u'n')};
  ASSERT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_SUCCESS) << "260 characters still fit";
  PoolFree(Entry);
  File.Entries = {std::u16string(261, u'n')};
  EXPECT_EQ(FindFirstDirEntry(File.Handle(), &Entry), EFI_BUFFER_TOO_SMALL);
  // When the first entry fails, no buffer is handed out, so there is none to free.
  EXPECT_EQ(Entry, nullptr);
}

TEST_F(FileHandleTest, PrependGrowsATrackedBuffer) {
  CHAR16 *Path = nullptr;
  UINTN Size = 0;
  EXPECT_EQ(std::u16string(PrependStringGrow(&Path, &Size, u"\\")), u"\\");
  // New pieces go in front, so a path can be built from its last component back to the root.
  EXPECT_EQ(std::u16string(PrependStringGrow(&Path, &Size, u"x")), u"x\\");
  EXPECT_EQ(std::u16string(PrependStringGrow(&Path, &Size, u"y")), u"yx\\");
  // Size counts bytes including the NUL, 8 for these three characters, and may be larger than the
  // text needs.
  EXPECT_GE(Size, sizeof(u"yx\\"));
  // A missing piece adds nothing and returns the current buffer, not null.
  EXPECT_EQ(PrependStringGrow(&Path, &Size, nullptr), Path);
  EXPECT_EQ(std::u16string(PrependStringGrow(&Path, &Size, u"longer\\")), u"longer\\yx\\");
  PoolFree(Path);

  Path = nullptr;
  // Without a size to track, a null buffer is still accepted and allocated.
  EXPECT_EQ(std::u16string(PrependStringGrow(&Path, nullptr, u"fresh")), u"fresh");
  PoolFree(Path);
  EXPECT_EQ(PrependStringGrow(nullptr, &Size, u"x"), nullptr);

  Path = nullptr;
  Size = 0;
  Firmware.FailAllocations = true;
  EXPECT_EQ(PrependStringGrow(&Path, &Size, u"x"), nullptr);
  EXPECT_EQ(Path, nullptr);
  // A failed allocation leaves pointer and size as they were, so Size does not claim memory that
  // was never obtained.
  EXPECT_EQ(Size, 0u);
}

}  // namespace
