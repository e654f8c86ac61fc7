// Walking the string blocks of a string package: every block type of the UEFI specification, with each
// block checked against the end of the package.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

namespace Hii {

enum class StringEncoding { Ucs2, Scsu };

struct StringBlockItem {
  EFI_STRING_ID Id;
  StringEncoding Encoding;
  const UINT8 *Text;  // unaligned; for UCS-2 TextSize includes the NUL
  UINTN TextSize;
  bool HasFont;
  UINT8 FontId;
  EFI_STRING_ID DuplicateOf;  // non-zero: a copy of an earlier string, Text is NULL
};

struct StringBlockVisitor {
  // A string: a text, or a duplicate of an earlier one.
  EFI_STATUS (*String)(VOID *Context, const StringBlockItem &Item);
  // An extended block (font definitions among them), whole.
  EFI_STATUS (*Extension)(VOID *Context, const UINT8 *Block, UINTN Size);
  VOID *Context;
};

// Walks Size bytes of blocks, which must end with an end block. Malformed blocks give
// EFI_INVALID_PARAMETER; a visitor's error stops the walk and is returned.
EFI_STATUS WalkStringBlocks(const UINT8 *Blocks, UINTN Size, const StringBlockVisitor &Visitor);

// Checks a string package header and finds its blocks and language.
EFI_STATUS ParseStringPackageHeader(const UINT8 *Package, UINTN Size, const CHAR8 **Language, UINTN *LanguageLength,
                                    const UINT8 **Blocks, UINTN *BlocksSize);

}  // namespace Hii
