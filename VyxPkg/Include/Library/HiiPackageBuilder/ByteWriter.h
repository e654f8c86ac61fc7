// The byte sink of the package builders: a sizing pass counts, a second pass writes the same bytes.
#pragma once

#include <Uefi.h>

namespace HiiBuild {

// Reached only when a builder rejects its input; during constant evaluation that is a compile error
// that names the call.
[[noreturn]] inline void BuildFailed(const char *Why) {
  (void)Why;
  __builtin_trap();
}

class ByteWriter {
 public:
  constexpr ByteWriter() = default;
  constexpr explicit ByteWriter(UINT8 *Out) : mOut(Out) {}

  constexpr UINTN Size() const { return mSize; }

  constexpr void U8(UINT8 Value) {
    if (mOut != nullptr) {
      mOut[mSize] = Value;
    }
    ++mSize;
  }
  constexpr void U16(UINT16 Value) {
    U8(UINT8(Value));
    U8(UINT8(Value >> 8));
  }
  constexpr void U32(UINT32 Value) {
    U16(UINT16(Value));
    U16(UINT16(Value >> 16));
  }
  constexpr void U64(UINT64 Value) {
    U32(UINT32(Value));
    U32(UINT32(Value >> 32));
  }
  // Little-endian in Size bytes, as IFR values are.
  constexpr void Number(UINT64 Value, UINTN Size) {
    for (UINTN Index = 0; Index < Size; ++Index) {
      U8(UINT8(Value >> (8 * Index)));
    }
  }
  constexpr void Guid(const EFI_GUID &Guid) {
    U32(Guid.Data1);
    U16(Guid.Data2);
    U16(Guid.Data3);
    for (UINT8 Byte : Guid.Data4) {
      U8(Byte);
    }
  }
  constexpr void Ucs2WithNul(const CHAR16 *Text) {
    do {
      U16(UINT16(*Text));
    } while (*Text++ != u'\0');
  }
  constexpr void AsciiWithNul(const CHAR8 *Text) {
    do {
      U8(UINT8(*Text));
    } while (*Text++ != '\0');
  }
  constexpr void Bytes(const UINT8 *Data, UINTN Size) {
    for (UINTN Index = 0; Index < Size; ++Index) {
      U8(Data[Index]);
    }
  }
  // Fills in a package header once the package's length is known.
  constexpr void PatchPackageHeader(UINTN At, UINT8 Type) {
    const UINTN Length = mSize - At;
    if (Length > 0xFFFFFF) {
      BuildFailed("package longer than 16 MiB");
    }
    Patch(At, UINT32(Length) | (UINT32(Type) << 24));
  }
  constexpr void Patch(UINTN At, UINT32 Value) {
    if (mOut != nullptr) {
      for (UINTN Index = 0; Index < 4; ++Index) {
        mOut[At + Index] = UINT8(Value >> (8 * Index));
      }
    }
  }

 private:
  UINT8 *mOut = nullptr;
  UINTN mSize = 0;
};

// The result of a builder: constant bytes, aligned for the headers read from them.
template <UINTN N>
struct ByteArray {
  alignas(8) UINT8 Bytes[N];

  static constexpr UINTN Size = N;
};

template <auto Emit>
consteval UINTN EmittedSize() {
  ByteWriter Counter;
  Emit(Counter);
  return Counter.Size();
}

// Runs Emit twice: once to size the result, once to fill it.
template <auto Emit>
consteval auto Emitted() {
  ByteArray<EmittedSize<Emit>()> Result{};
  ByteWriter Writer(Result.Bytes);
  Emit(Writer);
  return Result;
}

// Emit's bytes behind their total length (a UINT32 that counts itself): the blob form in which images
// hand packages to the package-list publisher.
template <auto Emit>
consteval auto Prefixed() {
  constexpr auto WithPrefix = [](ByteWriter &Writer) {
    Writer.U32(0);
    Emit(Writer);
    Writer.Patch(0, UINT32(Writer.Size()));
  };
  return Emitted<WithPrefix>();
}

}  // namespace HiiBuild
