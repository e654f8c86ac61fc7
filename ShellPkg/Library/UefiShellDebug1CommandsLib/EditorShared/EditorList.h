// Linking and unlinking the editors' lines. A file holds many thousands of them, and the base library's list
// functions walk the whole list to check it on every call, so loading or freeing a large file that way costs
// the square of its lines; these touch only the neighbours.
#pragma once

#include <Library/BaseLib.h>

// Puts Entry in front of Position (at the end of the list when Position is its head).
inline VOID EditorListLinkBefore(IN OUT EFI_LIST_ENTRY *Position, IN OUT EFI_LIST_ENTRY *Entry) {
  Entry->ForwardLink = Position;
  Entry->BackLink = Position->BackLink;
  Position->BackLink->ForwardLink = Entry;
  Position->BackLink = Entry;
}

inline VOID EditorListUnlink(IN OUT EFI_LIST_ENTRY *Entry) {
  Entry->BackLink->ForwardLink = Entry->ForwardLink;
  Entry->ForwardLink->BackLink = Entry->BackLink;
  Entry->ForwardLink = Entry;
  Entry->BackLink = Entry;
}
