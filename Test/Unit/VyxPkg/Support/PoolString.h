// A string the library returned in pool memory, as text for a comparison; the pool copy is freed.
#pragma once

#include <string>

#include <Uefi.h>
#include <Library/MemoryAllocationLib.h>

inline std::u16string TakePoolString(CHAR16 *String) {
  if (String == nullptr) {
    return u"(none)";
  }
  std::u16string Text = String;
  PoolFree(String);
  return Text;
}
