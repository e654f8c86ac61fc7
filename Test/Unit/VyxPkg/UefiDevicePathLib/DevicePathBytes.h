// Device paths written as byte strings, so tests state the wire form they expect.
#pragma once

#include <cstring>
#include <vector>

#include <Uefi.h>
#include <Library/MemoryAllocationLib.h>

using Bytes = std::vector<UINT8>;

inline Bytes Node(UINT8 Type, UINT8 SubType, Bytes Data) {
  const size_t Length = Data.size() + 4;
  Bytes Out{Type, SubType, UINT8(Length), UINT8(Length >> 8)};
  Out.insert(Out.end(), Data.begin(), Data.end());
  return Out;
}

inline const Bytes End = {0x7F, 0xFF, 0x04, 0x00};
inline const Bytes EndInstance = {0x7F, 0x01, 0x04, 0x00};

inline Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes &Part : Parts) {
    Out.insert(Out.end(), Part.begin(), Part.end());
  }
  return Out;
}

inline const EFI_DEVICE_PATH_PROTOCOL *AsPath(const Bytes &Path) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data());
}

// The Size bytes of a pool path, which is freed.
inline Bytes Take(EFI_DEVICE_PATH_PROTOCOL *Path, size_t Size) {
  Bytes Out(reinterpret_cast<UINT8 *>(Path), reinterpret_cast<UINT8 *>(Path) + Size);
  PoolFree(Path);
  return Out;
}
