// Text to device paths: splitting the text into node texts and finding each node's parser.
#include "DevicePathFromTextNodes.h"
#include "Library/BaseLib.h"
#include "Library/BaseMemoryLib.h"
#include "Library/DebugLib.h"
#include "Library/MemoryAllocationLib.h"

namespace {

// The string functions assert on longer texts, so outside text is measured first with a bound.
BOOLEAN TextWithinBound(CONST CHAR16 *Text) {
  return StrnLenS(Text, _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength + 1) <=
         _gPcd_FixedAtBuild_PcdMaximumUnicodeStringLength;
}

// A node text that names no node is a file path.
EFI_DEVICE_PATH_PROTOCOL *FilePathFromText(CONST CHAR16 *Text) {
  // StrSize counts bytes including the NUL, so the copied path name stays terminated inside the
  // node.
  UINTN Size = StrSize(Text);
  EFI_DEVICE_PATH_PROTOCOL *Node =
      CreateCheckedNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, SIZE_OF_FILEPATH_DEVICE_PATH + Size);
  if (Node != NULL) {
    CopyMem(NodeBytes(Node) + SIZE_OF_FILEPATH_DEVICE_PATH, Text, Size);
  }
  return Node;
}

// Replaces *Path by *Path followed by Node; FALSE (with *Path freed) when that fails.
BOOLEAN AppendNodeTo(EFI_DEVICE_PATH_PROTOCOL **Path, CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_DEVICE_PATH_PROTOCOL *Longer = AppendDeviceNode(*Path, Node);
  PoolFree(*Path);
  *Path = Longer;
  return Longer != NULL;
}

constexpr EFI_DEVICE_PATH_PROTOCOL EndInstanceNode = {
    END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};

}  // namespace

// Cuts the next node text out of the string in place and moves *Cursor behind it. Separators count
// only outside parentheses: in "Pci(0x1,0x0)/A,B" the first piece is "Pci(0x1,0x0)", and only the
// comma after A sets *EndsInstance.
CHAR16 *EFIAPI NextDeviceNodeText(CHAR16 **Cursor, BOOLEAN *EndsInstance) {
  CHAR16 *Str = *Cursor;
  *EndsInstance = FALSE;
  if (*Str == u'\0') {
    return NULL;
  }
  // Skipping leading separators keeps "//" from giving an empty piece between two nodes.
  while (*Str == u'/' || *Str == u',' || *Str == u'(' || *Str == u')') {
    Str++;
  }
  CHAR16 *Start = Str;
  INTN Depth = 0;
  for (; *Str != u'\0'; Str++) {
    if (*Str == u'(') {
      Depth++;
    } else if (*Str == u')') {
      Depth--;
    } else if (Depth == 0 && (*Str == u',' || *Str == u'/')) {
      break;
    }
  }
  // Unbalanced parentheses end the splitting: the caller gets NULL, just as at the end of the
  // text.
  if (*Str == u'\0' && Depth != 0) {
    return NULL;
  }
  if (*Str != u'\0') {
    *EndsInstance = *Str == u',';
    *Str++ = u'\0';
  }
  *Cursor = Str;
  return Start;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToDeviceNode(CONST CHAR16 *Text) {
  if (Text == NULL || *Text == u'\0' || !TextWithinBound(Text)) {
    return NULL;
  }
  CHAR16 *NodeText = StrCopyToPool(Text);
  ASSERT_TEXT(NodeText != NULL, "DeviceNodeStr != ((void *) 0)");
  if (NodeText == NULL) {
    return NULL;
  }
  for (CONST DEVICE_NODE_PARSER_ROW &Row : gDeviceNodeParserTable) {
    UINTN NameLength = StrLen(Row.NodeName);
    // The '(' must follow the name directly; otherwise a row named "Pci" would also match
    // "PciRoot(0x0)".
    if (StrnCompare(NodeText, Row.NodeName, NameLength) != 0 || NodeText[NameLength] != u'(') {
      continue;
    }
    CHAR16 *Parameters = NodeText + NameLength + 1;
    CHAR16 *Close = Parameters;
    while (*Close != u'\0' && *Close != u')') {
      Close++;
    }
    // Without a closing ')' no row can match, and the text ends up as a file path.
    if (*Close == u'\0') {
      continue;
    }
    // The parser works on the node text's own pool copy, cut at the first ')'.
    *Close = u'\0';
    // The parser's result is final: if it returns NULL, so does this function, without trying the
    // text as a file path.
    EFI_DEVICE_PATH_PROTOCOL *Node = Row.Parser(Parameters);
    PoolFree(NodeText);
    return Node;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = FilePathFromText(NodeText);
  PoolFree(NodeText);
  return Node;
}

// Builds the path by appending one node at a time to a path that starts as a bare end node. The
// caller owns the result and frees it.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI TextToDevicePath(CONST CHAR16 *Text) {
  if (Text == NULL || *Text == u'\0' || !TextWithinBound(Text)) {
    return NULL;
  }
  auto *Path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAlloc(sizeof(EFI_DEVICE_PATH_PROTOCOL)));
  ASSERT_TEXT(Path != NULL, "DevicePath != ((void *) 0)");
  // The splitter writes NULs into the string, so it works on a copy.
  CHAR16 *Copy = StrCopyToPool(Text);
  if (Path == NULL || Copy == NULL) {
    if (Path != NULL) {
      PoolFree(Path);
    }
    if (Copy != NULL) {
      PoolFree(Copy);
    }
    return NULL;
  }
  DevicePathSetEnd(Path);

  CHAR16 *Cursor = Copy;
  BOOLEAN EndsInstance = FALSE;
  // The test of Path also ends the loop after a failed append of an instance end, whose result is
  // not looked at below.
  for (CHAR16 *NodeText = NextDeviceNodeText(&Cursor, &EndsInstance); NodeText != NULL && Path != NULL;
       NodeText = NextDeviceNodeText(&Cursor, &EndsInstance)) {
    EFI_DEVICE_PATH_PROTOCOL *Node = TextToDeviceNode(NodeText);
    // A piece that gives no node is left out, and the pieces after it are still appended.
    if (Node != NULL) {
      BOOLEAN Appended = AppendNodeTo(&Path, Node);
      // The append leaves Node with this function, so it is freed whether or not the append
      // succeeded.
      PoolFree(Node);
      if (!Appended) {
        break;
      }
    }
    if (EndsInstance) {
      AppendNodeTo(&Path, &EndInstanceNode);
    }
  }
  PoolFree(Copy);
  return Path;
}
