// The pieces of map: showing devices with their names, and the handles it walks.
#pragma once

#include <Protocol/BlockIo.h>
#include <Protocol/DevicePath.h>

#include "Level2Commands.h"

inline constexpr CONST CHAR16 *kMapCommand = u"map";

// What MapShowTable and MapShowDevice are asked to show.
struct MAP_SHOW_REQUEST {
  BOOLEAN Verbose;
  BOOLEAN Consist;           // consistent names
  BOOLEAN Normal;            // default names
  CONST CHAR16 *TypeString;  // "cd", "hd" or "fp" list item, or NULL
  BOOLEAN Sfo;
  CONST CHAR16 *Specific;  // a name or pattern, or NULL
};

SHELL_STATUS MapShowTable(IN CONST MAP_SHOW_REQUEST &Request, IN BOOLEAN Header);

// Whether a name of the ';'-separated List matches Target (by pattern, without case, with Wildcard; else
// exactly); StripTrailing first takes trailing digits and ':' off each name. The matching name goes to
// *FoundName in pool when asked for.
BOOLEAN MapSearchNameList(IN CONST CHAR16 *List, IN CONST CHAR16 *Target, OUT CHAR16 **FoundName OPTIONAL,
                          IN BOOLEAN Wildcard, IN BOOLEAN StripTrailing);

// The names the shell knows for Handle's device ("" never: NULL when it has none); the shell keeps the text.
CONST CHAR16 *MapNamesOfHandle(IN EFI_HANDLE Handle);

// Every handle with Protocol, in the firmware's order, in pool (freed by the caller); NULL with Count 0
// when there is none.
EFI_HANDLE *MapHandlesWith(IN CONST EFI_GUID *Protocol, OUT UINTN *Count, OUT EFI_STATUS *Status OPTIONAL);

BOOLEAN MapHandleHas(IN EFI_HANDLE Handle, IN CONST EFI_GUID *Protocol);
