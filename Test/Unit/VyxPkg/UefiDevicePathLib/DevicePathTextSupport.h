// Helpers for the device-path text tests: node fields as little-endian bytes, and both converters
// called on exact heap copies so that the address sanitizer sees any read past the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>

#include <gtest/gtest.h>

#include "DevicePathBytes.h"
#include "FakeMachine.h"

inline Bytes Le(uint64_t Value, size_t Width) {
  Bytes Out;
  for (size_t Index = 0; Index < Width; Index++) {
    Out.push_back(UINT8(Value >> (8 * Index)));
  }
  return Out;
}

// The 16 bytes of a GUID written in its registry form.
inline Bytes GuidBytes(const char *Text) {
  unsigned Data1, Data2, Data3, D[8];
  std::sscanf(Text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &Data1, &Data2, &Data3, &D[0], &D[1], &D[2], &D[3], &D[4],
              &D[5], &D[6], &D[7]);
  Bytes Out = Join({Le(Data1, 4), Le(Data2, 2), Le(Data3, 2)});
  Out.insert(Out.end(), D, D + 8);
  return Out;
}

inline Bytes Ascii(const std::string &Text, bool WithNul = true) {
  Bytes Out(Text.begin(), Text.end());
  if (WithNul) {
    Out.push_back(0);
  }
  return Out;
}

inline Bytes Ucs2(const std::u16string &Text, bool WithNul = true) {
  Bytes Out;
  for (char16_t C : Text) {
    Out.push_back(UINT8(C));
    Out.push_back(UINT8(C >> 8));
  }
  if (WithNul) {
    Out.push_back(0);
    Out.push_back(0);
  }
  return Out;
}

inline Bytes Zeros(size_t Count) {
  return Bytes(Count, 0);
}

inline std::string Narrow(const std::u16string &Text) {
  return std::string(Text.begin(), Text.end());
}
inline std::u16string Widen(const std::string &Text) {
  return std::u16string(Text.begin(), Text.end());
}

// The text of a path, or nothing when the converter returns NULL.
inline std::optional<std::string> ToText(const Bytes &Path, bool DisplayOnly, bool AllowShortcuts) {
  std::unique_ptr<UINT8[]> Exact(new UINT8[Path.size()]);
  std::memcpy(Exact.get(), Path.data(), Path.size());
  CHAR16 *Text =
      FormatDevicePathText(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Exact.get()), DisplayOnly, AllowShortcuts);
  if (Text == nullptr) {
    return std::nullopt;
  }
  std::string Out = Narrow(Text);
  PoolFree(Text);
  return Out;
}

// The bytes of the path a text gives, or nothing when the converter returns NULL.
inline std::optional<Bytes> FromText(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Path = TextToDevicePath(Text.c_str());
  if (Path == nullptr) {
    return std::nullopt;
  }
  return Take(Path, GetDevicePathSize(Path));
}

inline std::optional<Bytes> FromText(const std::string &Text) {
  return FromText(Widen(Text));
}

// Hexadecimal bytes for failure messages.
inline std::string Hex(const std::optional<Bytes> &Path) {
  if (!Path) {
    return "NULL";
  }
  std::string Out;
  char Digits[4];
  for (UINT8 Byte : *Path) {
    std::snprintf(Digits, sizeof(Digits), "%02X ", Byte);
    Out += Digits;
  }
  return Out;
}

// Every test starts on a fresh machine and must leave its pool as it found it.
class DevicePathTextTest : public ::testing::Test {
 protected:
  void SetUp() override { Machine.Reset(); }
  void TearDown() override { EXPECT_EQ(Machine.Live.size(), 0u); }
  FakeMachine &Machine = FakeMachine::Get();
};
