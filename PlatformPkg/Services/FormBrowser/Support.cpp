#include "Support.h"

namespace Browser {

constinit EFI_BOOT_SERVICES *gBrowserBs = nullptr;
constinit EFI_RUNTIME_SERVICES *gBrowserRt = nullptr;

VOID *Allocate(UINTN Size) {
  VOID *Buffer = nullptr;
  return EFI_ERROR(gBrowserBs->AllocatePool(EfiBootServicesData, Size == 0 ? 1 : Size, &Buffer)) ? nullptr : Buffer;
}
VOID *AllocateZero(UINTN Size) {
  VOID *Buffer = Allocate(Size);
  if (Buffer != nullptr) {
    Zero(Buffer, Size);
  }
  return Buffer;
}
VOID *Duplicate(const VOID *Source, UINTN Size) {
  VOID *Buffer = Allocate(Size);
  if (Buffer != nullptr) {
    Copy(Buffer, Source, Size);
  }
  return Buffer;
}
VOID Free(VOID *Buffer) {
  if (Buffer != nullptr) {
    gBrowserBs->FreePool(Buffer);
  }
}
VOID FreeSecret(VOID *Buffer, UINTN Size) {
  if (Buffer != nullptr) {
    Zero(Buffer, Size);
    Free(Buffer);
  }
}
VOID Copy(VOID *Destination, const VOID *Source, UINTN Size) {
  if (Size != 0) {
    gBrowserBs->CopyMem(Destination, const_cast<VOID *>(Source), Size);
  }
}
VOID Zero(VOID *Buffer, UINTN Size) {
  if (Size != 0) {
    gBrowserBs->SetMem(Buffer, Size, 0);
  }
}

void ConfigWriter::Put(CHAR16 Character) {
  if (mFailed) {
    return;
  }
  if (mLength + 1 >= mCapacity) {
    const UINTN Capacity = mCapacity == 0 ? 128 : 2 * mCapacity;
    CHAR16 *Text = static_cast<CHAR16 *>(Allocate(Capacity * sizeof(CHAR16)));
    if (Text == nullptr) {
      mFailed = true;
      return;
    }
    Copy(Text, mText, mLength * sizeof(CHAR16));
    Free(mText);
    mText = Text;
    mCapacity = Capacity;
  }
  mText[mLength++] = Character;
  mText[mLength] = 0;
}
void ConfigWriter::Text(const CHAR16 *Text) {
  while (*Text != 0) {
    Put(*Text++);
  }
}
void ConfigWriter::Hex(UINT64 Value, UINTN Digits) {
  while (Digits-- > 0) {
    Put(u"0123456789abcdef"[(Value >> (4 * Digits)) & 0xF]);
  }
}
void ConfigWriter::HexBytes(const UINT8 *Bytes, UINTN Count, bool Reversed) {
  for (UINTN Index = 0; Index < Count; ++Index) {
    Hex(Bytes[Reversed ? Count - 1 - Index : Index], 2);
  }
}
CHAR16 *ConfigWriter::Take() {
  if (mFailed || mText == nullptr) {
    Free(mText);
    mText = nullptr;
    mFailed = false;
    return nullptr;
  }
  CHAR16 *Text = mText;
  mText = nullptr;
  mLength = mCapacity = 0;
  return Text;
}
ConfigWriter::~ConfigWriter() {
  Free(mText);
}

}  // namespace Browser
