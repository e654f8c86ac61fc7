// Buffer lists of pool buffers, released together.
#include <Library/MemoryAllocationLib.h>

#include "ShellFixture.h"

namespace {

using BufferListTest = ShellFixture;

TEST_F(BufferListTest, ReleasingABufferListEmptiesIt) {
  EFI_LIST_ENTRY List;
  InitListHead(&List);
  for (int Index = 0; Index < 3; ++Index) {
    auto *Entry = static_cast<SHELL_BUFFER_ENTRY *>(PoolAllocZero(sizeof(SHELL_BUFFER_ENTRY)));
    // The middle entry has no buffer, so the release has to cope with a null Buffer between two
    // real ones.
    Entry->Buffer = Index == 1 ? nullptr : PoolAllocZero(16);
    InsertEntryAtTail(&List, &Entry->Link);
  }
  ShellReleaseBufferList(&List);
  EXPECT_TRUE(IsListEmpty(&List));
  // A null list is accepted and ignored.
  ShellReleaseBufferList(nullptr);
}

}  // namespace
