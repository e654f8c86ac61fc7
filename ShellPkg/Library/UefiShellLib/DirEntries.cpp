// Entries of a directory listing opened by name. The listing names a directory's entries without a map name
// when the directory was opened by name, and such a name would be looked up on the current volume, which need
// not be the directory's; the entry takes its parent's map name first.
#include <Internal/ShellPool.h>
#include <Library/ShellLib.h>

namespace {

// ParentFullName's map name (up to its ':') in front of Entry's full name; FALSE without memory.
BOOLEAN GiveMapName(CONST CHAR16 *ParentFullName, EFI_SHELL_FILE_INFO *Entry) {
  CONST CHAR16 *Colon = StrStr(ParentFullName, u":");
  if (Colon == nullptr || StrStr(Entry->FullName, u":") != nullptr) {
    return TRUE;
  }
  const UINTN MapLength = UINTN(Colon - ParentFullName) + 1;
  const UINTN Count = MapLength + StrLen(Entry->FullName) + 1;
  auto *Named = static_cast<CHAR16 *>(PoolAllocZero(Count * sizeof(CHAR16)));
  if (Named == nullptr) {
    return FALSE;
  }
  StrnCopyS(Named, Count, ParentFullName, MapLength);
  StrAppendS(Named, Count, Entry->FullName);
  PoolFree(const_cast<CHAR16 *>(Entry->FullName));
  Entry->FullName = Named;
  return TRUE;
}

}  // namespace

EFI_STATUS EFIAPI ShellLibOpenDirEntry(IN CONST CHAR16 *ParentFullName, IN OUT EFI_SHELL_FILE_INFO *Entry,
                                       IN UINT64 OpenMode) {
  if (ParentFullName == nullptr || Entry == nullptr || Entry->FullName == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Entry->Status = GiveMapName(ParentFullName, Entry)
                      ? ShellLibOpenFileByName(Entry->FullName, &Entry->Handle, OpenMode, 0)
                      : EFI_OUT_OF_RESOURCES;
  return Entry->Status;
}
