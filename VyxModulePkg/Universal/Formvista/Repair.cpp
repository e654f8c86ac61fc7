// Values the browser hands over that match none of their question's options.
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "Engine.h"

namespace {

const EFI_IFR_ONE_OF_OPTION *OptionOfLink(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<QUESTION_OPTION_RECORD *>(reinterpret_cast<UINT8 *>(Link) -
                                                    OFFSET_OF(QUESTION_OPTION_RECORD, Link))
      ->ChoiceOpCode;
}

// Gives the value's width in bytes: types 0 to 3 give 1, 2, 4 and 8, any other type 1.
UINTN SizeOfType(UINT8 Type) {
  return Type > EFI_IFR_TYPE_NUM_SIZE_64 ? 1 : UINTN(1) << Type;
}

// Compares whole 64-bit numbers, so callers must clear Value before copying a narrower one into
// it.
bool HasOption(FORM_DISPLAY_STATEMENT *Statement, UINT64 Value) {
  for (EFI_LIST_ENTRY *Link = Statement->Options.ForwardLink; Link != &Statement->Options; Link = Link->ForwardLink) {
    if (OptionValue(OptionOfLink(Link)) == Value) {
      return true;
    }
  }
  return false;
}

}  // namespace

// True means that NewValue holds a replacement the caller should hand on; an ordered list's
// replacement has its own allocated buffer.
bool RepairValue(FORM_DISPLAY_STATEMENT *Statement, HII_QUESTION_VALUE *NewValue) {
  const UINT8 Op = Statement->OpCode->OpCode;
  EFI_LIST_ENTRY *First = Statement->Options.ForwardLink;
  // The empty-list test also guards the uses of First below, which would otherwise treat the list
  // head as an option.
  if ((Op != EFI_IFR_ONE_OF_OP && Op != EFI_IFR_ORDERED_LIST_OP) || First == &Statement->Options) {
    return false;
  }
  const HII_QUESTION_VALUE &Stored = Statement->StoredValue;
  if (Op == EFI_IFR_ONE_OF_OP) {
    const UINTN Size = SizeOfType(OptionOfLink(First)->Type);
    UINT64 Value = 0;
    CopyMem(&Value, &Stored.Value, Size);
    if (HasOption(Statement, Value)) {
      return false;
    }
    *NewValue = Stored;
    NewValue->Buffer = nullptr;
    ZeroMem(&NewValue->Value, sizeof(NewValue->Value));
    CopyMem(&NewValue->Value, &OptionOfLink(First)->Value, Size);
    return true;
  }
  // An ordered list: every element up to the first 0 must be an option; the elements are bounded by the
  // browser's buffer.
  const UINTN Size = SizeOfType(OptionOfLink(First)->Type);
  // A missing buffer counts as unsound, but is repaired only when BufferLen is not 0.
  bool Sound = Stored.Buffer != nullptr;
  // A partial element at the end is ignored: 5 bytes of 2-byte values give two checks.
  for (UINTN Element = 0; Sound && (Element + 1) * Size <= Stored.BufferLen; ++Element) {
    UINT64 Value = 0;
    CopyMem(&Value, Stored.Buffer + Element * Size, Size);
    if (Value == 0) {
      break;
    }
    Sound = HasOption(Statement, Value);
  }
  if (Sound || Stored.BufferLen == 0) {
    return false;
  }
  *NewValue = Stored;
  NewValue->Buffer = static_cast<UINT8 *>(PoolAllocZero(Stored.BufferLen));
  if (NewValue->Buffer == nullptr) {
    return false;
  }
  UINTN Element = 0;
  // The whole order is replaced, not just the bad element: options 1, 2, 3 with stored bytes 3, 9,
  // 0 become 1, 2, 3. Space left over stays zero.
  for (EFI_LIST_ENTRY *Link = First; Link != &Statement->Options && (Element + 1) * Size <= Stored.BufferLen;
       Link = Link->ForwardLink, ++Element) {
    CopyMem(NewValue->Buffer + Element * Size, &OptionOfLink(Link)->Value, Size);
  }
  return true;
}
