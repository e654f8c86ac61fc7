// Memory for the HII services, from the pool of the boot services they were given, and the pool
// copies of text they need; lengths and comparisons come from the base library.
#pragma once

#include <Uefi.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

namespace Hii {

class Pool {
 public:
  explicit Pool(EFI_BOOT_SERVICES *BootServices) : mBs(BootServices) {}

  VOID *Allocate(UINTN Size) const;
  VOID *AllocateZero(UINTN Size) const;
  VOID *Duplicate(const VOID *Source, UINTN Size) const;
  VOID Free(VOID *Buffer) const;
  VOID Copy(VOID *Destination, const VOID *Source, UINTN Size) const {
    mBs->CopyMem(Destination, (VOID *)Source, Size);
  }
  VOID Zero(VOID *Buffer, UINTN Size) const { mBs->SetMem(Buffer, Size, 0); }
  EFI_BOOT_SERVICES *BootServices() const { return mBs; }

 private:
  EFI_BOOT_SERVICES *mBs;
};

// A growable array of trivially copyable items in pool memory.
template <typename T>
class PoolArray {
 public:
  UINTN Count() const { return mCount; }
  T &operator[](UINTN Index) { return mItems[Index]; }
  const T &operator[](UINTN Index) const { return mItems[Index]; }
  T *begin() { return mItems; }
  T *end() { return mItems + mCount; }
  const T *begin() const { return mItems; }
  const T *end() const { return mItems + mCount; }

  [[nodiscard]] bool Insert(const Pool &P, UINTN At, const T &Item) {
    if (mCount == mCapacity) {
      const UINTN Capacity = mCapacity == 0 ? 8 : 2 * mCapacity;
      T *Items = static_cast<T *>(P.Allocate(Capacity * sizeof(T)));
      if (Items == nullptr) {
        return false;
      }
      if (mItems != nullptr) {
        P.Copy(Items, mItems, mCount * sizeof(T));
        P.Free(mItems);
      }
      mItems = Items;
      mCapacity = Capacity;
    }
    if (At < mCount) {
      P.Copy(mItems + At + 1, mItems + At, (mCount - At) * sizeof(T));
    }
    mItems[At] = Item;
    ++mCount;
    return true;
  }
  [[nodiscard]] bool Append(const Pool &P, const T &Item) { return Insert(P, mCount, Item); }
  void RemoveAt(const Pool &P, UINTN At) {
    P.Copy(mItems + At, mItems + At + 1, (mCount - At - 1) * sizeof(T));
    // An empty array holds no pool, so a program that removes all it added leaves the pool as it found it.
    if (--mCount == 0) {
      Release(P);
    }
  }
  void Release(const Pool &P) {
    if (mItems != nullptr) {
      P.Free(mItems);
    }
    mItems = nullptr;
    mCount = mCapacity = 0;
  }

 private:
  T *mItems = nullptr;
  UINTN mCount = 0;
  UINTN mCapacity = 0;
};

// A NUL-terminated pool copy of Size characters of Text.
CHAR16 *Ucs2Duplicate(const Pool &P, const CHAR16 *Text, UINTN Length);
CHAR8 *AsciiDuplicate(const Pool &P, const CHAR8 *Text, UINTN Length);

}  // namespace Hii
