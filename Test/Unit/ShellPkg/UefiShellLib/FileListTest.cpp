// A file list that comes back empty because the look failed says why, not that nothing is there.
#include <Protocol/SimpleFileSystem.h>

#include "ShellFixture.h"

namespace {

// The open callback has no context argument, so each case hands it the status through this global.
EFI_STATUS gOpenStatus = EFI_SUCCESS;

// Returns the chosen status and leaves the list alone, so even a success yields no files.
EFI_STATUS EFIAPI FailingOpen(CHAR16 *, UINT64, EFI_SHELL_FILE_INFO **) {
  return gOpenStatus;
}
EFI_STATUS EFIAPI NoDuplicates(EFI_SHELL_FILE_INFO **) {
  return EFI_SUCCESS;
}
// Frees the head alone, which is enough because no entries are ever added to these lists.
EFI_STATUS EFIAPI FreeHead(EFI_SHELL_FILE_INFO **List) {
  PoolFree(*List);
  *List = nullptr;
  return EFI_SUCCESS;
}

class FileListTest : public ShellFixture {};

TEST_F(FileListTest, AnEmptyListKeepsTheFailureThatEmptiedIt) {
  Shell.OpenFileList = FailingOpen;
  Shell.RemoveDupInFileList = NoDuplicates;
  Shell.FreeFileList = FreeHead;
  const struct {
    EFI_STATUS Open;
    // A successful open with no files becomes EFI_NOT_FOUND; a real failure must come through
    // unchanged.
    EFI_STATUS Expected;
  } Cases[] = {
      {EFI_SUCCESS, EFI_NOT_FOUND},
      {EFI_NOT_FOUND, EFI_NOT_FOUND},
      {EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES},
      {EFI_VOLUME_CORRUPTED, EFI_VOLUME_CORRUPTED},
  };
  for (const auto &Case : Cases) {
    gOpenStatus = Case.Open;
    EFI_SHELL_FILE_INFO *List = nullptr;
    EXPECT_EQ(ShellLibOpenFileList(u"fs0:\\sub\\*", EFI_FILE_MODE_READ, &List), Case.Expected);
    // The caller gets no list to free on any of these failures.
    EXPECT_EQ(List, nullptr);
  }
}

}  // namespace
