// Memory helpers of the form browser, over the boot services it was given (a service linked into the host
// firmware has no image's boot services table); text, comparisons and lists come from the base library.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

namespace Browser {

extern EFI_BOOT_SERVICES *gBrowserBs;
extern EFI_RUNTIME_SERVICES *gBrowserRt;

VOID *Allocate(UINTN Size);
VOID *AllocateZero(UINTN Size);
VOID *Duplicate(const VOID *Source, UINTN Size);
VOID Free(VOID *Buffer);
// Zeroes a buffer that held a secret, then frees it.
VOID FreeSecret(VOID *Buffer, UINTN Size);
VOID Copy(VOID *Destination, const VOID *Source, UINTN Size);
VOID Zero(VOID *Buffer, UINTN Size);

// A growable array of trivially copyable items in pool memory; Append fails cleanly when memory runs out.
template <typename T>
class Array {
 public:
  UINTN Count() const { return mCount; }
  T &operator[](UINTN Index) { return mItems[Index]; }
  const T &operator[](UINTN Index) const { return mItems[Index]; }
  T *Data() { return mItems; }
  [[nodiscard]] bool Append(const T &Item) {
    if (mCount == mCapacity) {
      const UINTN Capacity = mCapacity == 0 ? 8 : 2 * mCapacity;
      T *Items = static_cast<T *>(Allocate(Capacity * sizeof(T)));
      if (Items == nullptr) {
        return false;
      }
      if (mItems != nullptr) {
        Copy(Items, mItems, mCount * sizeof(T));
        Free(mItems);
      }
      mItems = Items;
      mCapacity = Capacity;
    }
    mItems[mCount++] = Item;
    return true;
  }
  void Release() {
    if (mItems != nullptr) {
      Free(mItems);
    }
    mItems = nullptr;
    mCount = mCapacity = 0;
  }

 private:
  T *mItems = nullptr;
  UINTN mCount = 0;
  UINTN mCapacity = 0;
};

// A configuration string being written: grows in pool, and remembers a failed allocation until Take.
class ConfigWriter {
 public:
  void Text(const CHAR16 *Text);
  void Hex(UINT64 Value, UINTN Digits);
  void HexBytes(const UINT8 *Bytes, UINTN Count, bool Reversed);
  // NULL when memory ran out; the caller owns the string.
  CHAR16 *Take();
  ~ConfigWriter();

 private:
  void Put(CHAR16 Character);
  CHAR16 *mText = nullptr;
  UINTN mLength = 0;
  UINTN mCapacity = 0;
  bool mFailed = false;
};

}  // namespace Browser
