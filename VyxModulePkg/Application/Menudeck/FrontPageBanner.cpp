// The front page banner: product, processor and speed, firmware version and memory size from the SMBIOS
// records, and the test-key warning. Records may come from a table file, so every field is read only when
// the record's formatted part holds it.
#include "FrontPage.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Pcd.h>
#include <Protocol/Smbios.h>

#include "FrontPageData.h"

namespace {

// Shown when the tables hold a type 0 record; the version string inside that record is not read.
constexpr CHAR16 FirmwareVersion[] = u"Vyx firmware 1.0";
constexpr UINT8 SocketPopulated = 0x40;

// The StringNumber-th string of a record's string set (from 1) in a new pool string; 0 gives an empty string.
CHAR16 *GetSmbiosString(EFI_HII_HANDLE HiiHandle, const EFI_SMBIOS_TABLE_HEADER *Record, UINT8 StringNumber) {
  // The strings follow directly after the formatted part, which is Length bytes long. Each ends in
  // a zero, and an empty string ends the set.
  const CHAR8 *String = reinterpret_cast<const CHAR8 *>(Record) + Record->Length;
  if (StringNumber == 0) {
    return static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
  }
  for (UINT8 Index = 1; *String != 0; ++Index) {
    // The size includes the terminator, so it serves both as the step to the next string and as
    // the number of CHAR16 units needed: "ABC" gives 4, hence 8 bytes of pool.
    const UINTN Size = AsciiStrSize(String);
    if (Index == StringNumber) {
      auto *Text = static_cast<CHAR16 *>(PoolAlloc(Size * sizeof(CHAR16)));
      ASSERT_TEXT(Text != nullptr, "String != ((void *) 0)");
      if (Text != nullptr) {
        AsciiToUnicodeStrS(String, Text, Size);
      }
      return Text;
    }
    String += Size;
  }
  // The record names a string that its set does not hold, so the package's text for a missing
  // string is returned, also as a pool string.
  return HiiLookupString(HiiHandle, STR_MISSING_STRING, nullptr);
}

// A byte beyond the formatted part reads as 0. Used as a string number this gives an empty string,
// and used as processor status it means not populated.
UINT8 Byte(const EFI_SMBIOS_TABLE_HEADER *Record, UINTN Offset) {
  return Offset < Record->Length ? reinterpret_cast<const UINT8 *>(Record)[Offset] : 0;
}

// Reads a little-endian number byte by byte, so alignment does not matter. A field that does not
// fit whole in the record gives 0. The bytes 0x10, 0x0E become 0x0E and then 0x0E10, which is
// 3600.
UINT64 Field(const EFI_SMBIOS_TABLE_HEADER *Record, UINTN Offset, UINTN Size) {
  if (Offset + Size > Record->Length) {
    return 0;
  }
  UINT64 Value = 0;
  for (UINTN Index = Size; Index > 0; --Index) {
    Value = (Value << 8) | reinterpret_cast<const UINT8 *>(Record)[Offset + Index - 1];
  }
  return Value;
}

// Takes ownership of Text and frees it on each path. A null Text leaves the string already in the
// package as it is, so callers can pass a failed allocation or lookup straight on.
void Store(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Id, CHAR16 *Text, UINT16 Line, bool Left) {
  if (Text == nullptr) {
    return;
  }
  // Line 5 on the left warns of a test key when the platform says one is in use.
  if (Left && Line == 5 && PcdServiceProtocol()->GetBool(PcdTestKeyUsed)) {
    // The old text is freed before the pointer is reused, so returning early when the warning is
    // not found leaks nothing.
    PoolFree(Text);
    Text = HiiLookupString(HiiHandle, STR_TEST_KEY_WARNING, nullptr);
    if (Text == nullptr) {
      return;
    }
  }
  HiiStoreString(HiiHandle, Id, Text);
  PoolFree(Text);
}

// What one pass over the records finds. A null string means nothing usable was found and the
// package's own text is shown; the other strings are pool memory that Store later frees.
struct BannerFacts {
  CHAR16 *Product = nullptr;
  CHAR16 *Processor = nullptr;
  CHAR16 *Speed = nullptr;
  UINT32 MemoryMiB = 0;
  bool Found = false;
  bool Firmware = false;
};

void ReadSmbios(EFI_HII_HANDLE HiiHandle, BannerFacts *Facts) {
  EFI_SMBIOS_PROTOCOL *Smbios = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiSmbiosProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Smbios)))) {
    return;
  }
  Facts->Found = true;
  bool ProcessorSeen = false;
  // This value asks GetNext for the first record; each call then updates Handle so that the next
  // one continues from there.
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  while (!EFI_ERROR(Smbios->GetNext(Smbios, &Handle, nullptr, &Record, nullptr))) {
    if (Record->Type == 0) {
      Facts->Firmware = true;
    } else if (Record->Type == 1 && Facts->Product == nullptr) {
      // The first type 1 record whose string could be fetched wins. An empty string is not null,
      // so it counts as found too.
      Facts->Product = GetSmbiosString(HiiHandle, Record, Byte(Record, 5));
    } else if (Record->Type == 4 && !ProcessorSeen && (Byte(Record, 0x18) & SocketPopulated) != 0) {
      // A flag of its own is used because the processor string may be null after a failed
      // allocation. Later populated sockets must still be ignored, or the strings from the first
      // would be overwritten without being freed.
      ProcessorSeen = true;
      Facts->Processor = GetSmbiosString(HiiHandle, Record, Byte(Record, 0x10));
      const UINTN MHz = UINTN(Field(Record, 0x16, 2));
      // The hundredths are cut off, not rounded: 2667 MHz gives 2 and 667 / 10 = 66, shown as
      // "2.66 GHz".
      Facts->Speed = AppendFormattedString(nullptr, u"%d.%02d GHz", MHz / 1000, (MHz % 1000) / 10);
    } else if (Record->Type == 19) {
      const UINT32 Start = UINT32(Field(Record, 4, 4));
      // All ones means that the range is held in the 64-bit fields, in bytes; otherwise the 32-bit
      // fields count KiB. Ends are inclusive, hence the + 1: KiB 0 to 0x1FFFFF is 0x200000 KiB,
      // and shifting by 10 gives 2048 MiB. The ranges of several records add up.
      if (Start == 0xFFFFFFFF) {
        Facts->MemoryMiB += UINT32((Field(Record, 0x17, 8) - Field(Record, 0x0F, 8) + 1) >> 20);
      } else {
        Facts->MemoryMiB += (UINT32(Field(Record, 8, 4)) - Start + 1) >> 10;
      }
    }
  }
}

}  // namespace

VOID UpdateFrontPageBanner(EFI_HII_HANDLE HiiHandle) {
  struct Line {
    EFI_STRING_ID Id;
    UINT16 Number;
    bool Left;
  };
  constexpr Line Plain[] = {{STR_BANNER_LINE4_LEFT, 4, true},
                            {STR_BANNER_LINE4_RIGHT, 4, false},
                            {STR_BANNER_LINE5_LEFT, 5, true},
                            {STR_BANNER_LINE5_RIGHT, 5, false}};
  for (const Line &L : Plain) {
    Store(HiiHandle, L.Id, HiiLookupString(HiiHandle, L.Id, nullptr), L.Number, L.Left);
  }
  BannerFacts Facts;
  ReadSmbios(HiiHandle, &Facts);
  // Without the SMBIOS protocol the first three lines keep the texts from the package, and there
  // is nothing in Facts to free.
  if (!Facts.Found) {
    constexpr Line Kept[] = {{STR_BANNER_PRODUCT, 1, true},
                             {STR_BANNER_PROCESSOR, 2, true},
                             {STR_BANNER_SPEED, 2, false},
                             {STR_BANNER_FIRMWARE, 3, true},
                             {STR_BANNER_MEMORY, 3, false}};
    for (const Line &L : Kept) {
      Store(HiiHandle, L.Id, HiiLookupString(HiiHandle, L.Id, nullptr), L.Number, L.Left);
    }
    return;
  }
  // The version is copied to pool because Store frees whatever it is given, which a constant array
  // would not survive.
  Store(HiiHandle, STR_BANNER_FIRMWARE,
        Facts.Firmware ? static_cast<CHAR16 *>(PoolAllocCopy(sizeof(FirmwareVersion), FirmwareVersion))
                       : HiiLookupString(HiiHandle, STR_BANNER_FIRMWARE, nullptr),
        3, true);
  // Ownership of each string in Facts passes to Store here, so every pointer may be handed over
  // only once.
  Store(HiiHandle, STR_BANNER_PRODUCT,
        Facts.Product != nullptr ? Facts.Product : HiiLookupString(HiiHandle, STR_BANNER_PRODUCT, nullptr), 1, true);
  Store(HiiHandle, STR_BANNER_PROCESSOR,
        Facts.Processor != nullptr ? Facts.Processor : HiiLookupString(HiiHandle, STR_BANNER_PROCESSOR, nullptr), 2,
        true);
  Store(HiiHandle, STR_BANNER_SPEED,
        Facts.Speed != nullptr ? Facts.Speed : HiiLookupString(HiiHandle, STR_BANNER_SPEED, nullptr), 2, false);
  // Memory has no fallback text: if no type 19 record was found, the line reads "0 MB RAM".
  Store(HiiHandle, STR_BANNER_MEMORY, AppendFormattedString(nullptr, u"%d MB RAM", Facts.MemoryMiB), 3, false);
}
