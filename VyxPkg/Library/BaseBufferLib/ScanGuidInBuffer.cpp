/*
 * Searches a buffer as an array of GUIDs, one 16-byte slot at a time, and returns the first match
 * or null; a GUID that straddles two slots is not found.
 */
#include <Library/BaseBufferLib.h>

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

VOID *EFIAPI ScanGuidInBuffer(IN CONST VOID *Buffer, IN UINTN Length, IN CONST EFI_GUID *Guid) {
  ASSERT_TEXT(((UINTN)Buffer & (sizeof(Guid->Data1) - 1)) == 0, "((UINTN)Buffer & (sizeof (Guid->Data1) - 1)) == 0");
  // Compares Length - 1 so that a buffer ending at the very top address passes and no sum can
  // wrap.
  ASSERT_TEXT(Length == 0 || Length - 1 <= ~(UINTN)Buffer, "(Length - 1) <= (MAX_ADDRESS - (UINTN)Buffer)");
  ASSERT_TEXT((Length & (sizeof(*Guid) - 1)) == 0, "(Length & (sizeof (*Guid) - 1)) == 0");
  const auto *Entry = static_cast<const EFI_GUID *>(Buffer);
  for (UINTN Index = 0; Index < Length / sizeof(EFI_GUID); Index++) {
    if (GuidEquals(&Entry[Index], Guid)) {
      return const_cast<EFI_GUID *>(&Entry[Index]);
    }
  }
  return nullptr;
}
