// Device paths to their UEFI text form and back.
#pragma once

#include "Uefi.h"
#include "Protocol/DevicePath.h"

// A growing pool string; starts all zero. Failed is set when the text could not grow, after which
// nothing more is appended and the owner discards the text.
struct DEVICE_PATH_TEXT_BUFFER {
  CHAR16 *Str;
  UINTN Count;     // characters written, without the NUL
  UINTN Capacity;  // bytes allocated
  BOOLEAN Failed;
};

// Appends formatted text; returns Str (NULL once the buffer has failed).
CHAR16 *EFIAPI TextBufferCatPrint(DEVICE_PATH_TEXT_BUFFER *Str, CONST CHAR16 *Format, ...);

// The text of a whole path as a new pool string: "/" between nodes, "," between instances.
// NULL for a NULL or malformed path or when memory runs out; "" for a lone end node.
CHAR16 *EFIAPI FormatDevicePathText(CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN DisplayOnly,
                                    BOOLEAN AllowShortcuts);

// A new pool path from its text; NULL for a NULL or empty text or when memory runs out. A text that
// yields no node (for example unbalanced parentheses) gives a lone end node: callers that need a
// device treat that as "nothing converted" (IsDevicePathEnd of the result).
EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToDevicePath(CONST CHAR16 *Text);

// A new pool node (no end node) from one node text; NULL for a NULL or empty text, a node that
// does not fit in a node's 16-bit length, or when memory runs out.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToDeviceNode(CONST CHAR16 *Text);

// Cuts the next node text out of *Cursor (writing a NUL after it) and moves the cursor on; sets
// *EndsInstance when a ',' ended it. NULL when the text is used up or its parentheses do not balance.
CHAR16 *EFIAPI NextDeviceNodeText(CHAR16 **Cursor, BOOLEAN *EndsInstance);

// One row of the public node table: a node name and the parser of the text between its parentheses.
// The parser may write NULs into that text; it returns a new pool node or NULL.
using DEVICE_NODE_PARSER = EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *)(CHAR16 *ParameterText);

struct DEVICE_NODE_PARSER_ROW {
  CONST CHAR16 *NodeName;
  DEVICE_NODE_PARSER Parser;
};

// Searched in row order; a node text "Name(...)" belongs to the first row whose name it starts with.
inline constexpr UINTN DEVICE_NODE_PARSER_COUNT = 86;
extern CONST DEVICE_NODE_PARSER_ROW gDeviceNodeParserTable[DEVICE_NODE_PARSER_COUNT];
