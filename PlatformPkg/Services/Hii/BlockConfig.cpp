// Blocks to configuration strings and back.
#include "ConfigRouting.h"
#include "ConfigText.h"

namespace Hii {
namespace {

// Where the elements begin: after a header, or at the start of a string that has none.
bool ElementsStart(const CHAR16 *Text, bool HeaderRequired, const CHAR16 **Elements, bool *Ampersand,
                   const CHAR16 **ErrorAt) {
  ConfigHeader Header;
  if (StartsWith(Text, u"GUID=")) {
    if (!ParseConfigHeader(Text, Header, ErrorAt)) {
      return false;
    }
    *Elements = Header.End;
    *Ampersand = true;
    return true;
  }
  *ErrorAt = Text;
  *Elements = Text;
  *Ampersand = false;
  return !HeaderRequired;
}

bool FitsIn(const BlockElement &Element, UINTN BlockSize) {
  return Element.OffsetValue <= BlockSize && Element.WidthValue <= BlockSize - Element.OffsetValue;
}

}  // namespace

EFI_STATUS EFIAPI BlockToConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING ConfigRequest,
                                IN CONST UINT8 *Block, IN CONST UINTN BlockSize, OUT EFI_STRING *Config,
                                OUT EFI_STRING *Progress) {
  RoutingInstance *Routing = FromConfigRouting(This);
  if (Progress != nullptr) {
    *Progress = ConfigRequest;
  }
  if (Routing == nullptr || ConfigRequest == nullptr || Block == nullptr || Config == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Config = nullptr;
  const CHAR16 *Cursor;
  bool Ampersand;
  const CHAR16 *ErrorAt;
  if (!ElementsStart(ConfigRequest, true, &Cursor, &Ampersand, &ErrorAt)) {
    *Progress = const_cast<CHAR16 *>(ErrorAt);
    return EFI_INVALID_PARAMETER;
  }
  // The header goes back as it came, even an all-zero one that names no storage.
  TextBuilder Result(Routing->Memory);
  Result.Append(ConfigRequest, UINTN(Cursor - ConfigRequest));
  do {
    BlockElement Element;
    if (!ParseBlockElement(Cursor, true, false, Element, &Cursor)) {
      *Progress = const_cast<CHAR16 *>(Element.Start);
      return EFI_INVALID_PARAMETER;
    }
    if (!FitsIn(Element, BlockSize)) {
      *Progress = const_cast<CHAR16 *>(Element.Start);
      return EFI_DEVICE_ERROR;
    }
    Result.Append(Element.Start, UINTN(Element.Width.Start + Element.Width.Length - Element.Start));
    Result.Append(u"&VALUE=");
    Result.AppendHexBytesReversed(Block + Element.OffsetValue, Element.WidthValue);
  } while (*Cursor != u'\0');
  *Config = Result.Take();
  if (*Config == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Progress = const_cast<CHAR16 *>(Cursor);
  return EFI_SUCCESS;
}

// Applies OFFSET/WIDTH/VALUE elements, after an optional header. Nothing is written unless every
// element is well formed and fits; on success *BlockSize is the largest index written.
EFI_STATUS EFIAPI ConfigToBlock(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING ConfigResp,
                                IN OUT UINT8 *Block, IN OUT UINTN *BlockSize, OUT EFI_STRING *Progress) {
  RoutingInstance *Routing = FromConfigRouting(This);
  if (Progress != nullptr) {
    *Progress = ConfigResp;
  }
  if (Routing == nullptr || ConfigResp == nullptr || BlockSize == nullptr || Progress == nullptr ||
      (Block == nullptr && *BlockSize > 0)) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR16 *Elements;
  bool Ampersand;
  const CHAR16 *ErrorAt;
  if (!ElementsStart(ConfigResp, false, &Elements, &Ampersand, &ErrorAt)) {
    *Progress = const_cast<CHAR16 *>(ErrorAt);
    return EFI_INVALID_PARAMETER;
  }
  UINTN Needed = 0;
  const CHAR16 *Cursor = Elements;
  for (bool First = true; *Cursor != u'\0'; First = false) {
    BlockElement Element;
    if (!ParseBlockElement(Cursor, Ampersand || !First, true, Element, &Cursor) ||
        (Element.Value.Length + 1) / 2 > Element.WidthValue || !FitsIn(Element, ~UINTN(0))) {
      *Progress = const_cast<CHAR16 *>(Element.Start);
      return EFI_INVALID_PARAMETER;
    }
    const UINTN End = Element.OffsetValue + Element.WidthValue;
    Needed = End > Needed ? End : Needed;
  }
  if (Needed > *BlockSize) {
    *BlockSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Every element was checked above, so this pass cannot fail.
  Cursor = Elements;
  for (bool First = true; *Cursor != u'\0'; First = false) {
    BlockElement Element;
    (void)ParseBlockElement(Cursor, Ampersand || !First, true, Element, &Cursor);
    (void)DecodeValue(Element.Value, Block + Element.OffsetValue, Element.WidthValue);
  }
  if (Needed > 0) {
    *BlockSize = Needed - 1;
  }
  *Progress = const_cast<CHAR16 *>(Cursor);
  return EFI_SUCCESS;
}

}  // namespace Hii
