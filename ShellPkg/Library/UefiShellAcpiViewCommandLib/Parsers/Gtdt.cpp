// The GTDT: its platform timers, GT blocks with their timer frames and watchdogs.
#include <Library/PrintLib.h>

#include "AcpiView.h"

namespace {

// Prints the GTDT and walks the variable-length platform timers that its fixed fields point to. A
// silent parse of each timer's head records type and length, and the type then selects
// ParseGtBlock or the watchdog fields. A GT block holds a further array of timer frames, whose
// size is worked out from the block's length and count. The levels share their results through
// file-level pointers, which are reset before the parse that fills them.
constinit VOID *mTimerCount = nullptr;
constinit VOID *mTimerOffset = nullptr;
constinit VOID *mPlatformTimerType = nullptr;
constinit VOID *mPlatformTimerLength = nullptr;
constinit VOID *mBlockLength = nullptr;
constinit VOID *mBlockTimerCount = nullptr;
constinit VOID *mBlockTimerOffset = nullptr;

constexpr UINT32 kMaxBlockTimers = 8;

// A count above 8 is reported but not cut down; ParseGtBlock still works with the count found in
// the block.
VOID ValidateBlockTimerCount(IN UINT8 *Ptr, IN VOID *) {
  const UINT32 Count = UnalignedRead32(Ptr);
  if (Count > kMaxBlockTimers) {
    AcpiCountError();
    PrintToConOut(u"\nERROR: Timer Count = %d. Max Timer Count is 8.", Count);
  }
}

#define GTDT_FIELD(Name, Length, Offset) \
  { Name, Length, Offset, (Length) == 8 ? u"0x%lx" : u"0x%x", nullptr, nullptr, nullptr, nullptr }

constexpr ACPI_FIELD_DESCRIPTOR kGtdt[] = {
    ACPI_HEADER_ROWS,
    GTDT_FIELD(u"CntControlBase Physical Address", 8, 36),
    GTDT_FIELD(u"Reserved", 4, 44),
    GTDT_FIELD(u"Secure EL1 timer GSIV", 4, 48),
    GTDT_FIELD(u"Secure EL1 timer FLAGS", 4, 52),
    GTDT_FIELD(u"Non-Secure EL1 timer GSIV", 4, 56),
    GTDT_FIELD(u"Non-Secure EL1 timer FLAGS", 4, 60),
    GTDT_FIELD(u"Virtual timer GSIV", 4, 64),
    GTDT_FIELD(u"Virtual timer FLAGS", 4, 68),
    GTDT_FIELD(u"Non-Secure EL2 timer GSIV", 4, 72),
    GTDT_FIELD(u"Non-Secure EL2 timer FLAGS", 4, 76),
    GTDT_FIELD(u"CntReadBase Physical address", 8, 80),
    {u"Platform Timer Count", 4, 88, u"%d", nullptr, &mTimerCount, nullptr, nullptr},
    {u"Platform Timer Offset", 4, 92, u"0x%x", nullptr, &mTimerOffset, nullptr, nullptr},
};

// Parsed with trace off, hence no formats: it records type and length before it is known which
// structure follows.
constexpr ACPI_FIELD_DESCRIPTOR kTimerHead[] = {
    {u"Type", 1, 0, nullptr, nullptr, &mPlatformTimerType, nullptr, nullptr},
    {u"Length", 2, 1, nullptr, nullptr, &mPlatformTimerLength, nullptr, nullptr},
    {u"Reserved", 1, 3, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr ACPI_FIELD_DESCRIPTOR kGtBlock[] = {
    {u"Type", 1, 0, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Length", 2, 1, u"%d", nullptr, &mBlockLength, nullptr, nullptr},
    {u"Reserved", 1, 3, u"%x", nullptr, nullptr, nullptr, nullptr},
    GTDT_FIELD(u"Physical address (CntCtlBase)", 8, 4),
    {u"Timer Count", 4, 12, u"%d", nullptr, &mBlockTimerCount, ValidateBlockTimerCount, nullptr},
    {u"Timer Offset", 4, 16, u"%d", nullptr, &mBlockTimerOffset, nullptr, nullptr},
};

constexpr ACPI_FIELD_DESCRIPTOR kGtBlockTimer[] = {
    {u"Frame Number", 1, 0, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 3, 1, u"%x %x %x", AcpiPrintBytes3, nullptr, nullptr, nullptr},
    GTDT_FIELD(u"Physical address (CntBaseX)", 8, 4),
    GTDT_FIELD(u"Physical address (CntEL0BaseX)", 8, 12),
    GTDT_FIELD(u"Physical Timer GSIV", 4, 20),
    GTDT_FIELD(u"Physical Timer Flags", 4, 24),
    GTDT_FIELD(u"Virtual Timer GSIV", 4, 28),
    GTDT_FIELD(u"Virtual Timer Flags", 4, 32),
    GTDT_FIELD(u"Common Flags", 4, 36),
};

constexpr ACPI_FIELD_DESCRIPTOR kWatchdog[] = {
    {u"Type", 1, 0, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Length", 2, 1, u"%d", nullptr, nullptr, nullptr, nullptr},
    {u"Reserved", 1, 3, u"%x", nullptr, nullptr, nullptr, nullptr},
    GTDT_FIELD(u"RefreshFrame Physical address", 8, 4),
    GTDT_FIELD(u"ControlFrame Physical address", 8, 12),
    GTDT_FIELD(u"Watchdog Timer GSIV", 4, 20),
    GTDT_FIELD(u"Watchdog Timer Flags", 4, 24),
};

VOID ParseGtBlock(IN UINT8 *Block, IN UINT32 Bound) {
  mBlockLength = mBlockTimerCount = mBlockTimerOffset = nullptr;
  const UINT32 Parsed = AcpiParse(TRUE, 2, "GT Block", Block, Bound, kGtBlock);
  const UINT32 Count = AcpiRecorded32(mBlockTimerCount);
  const UINT32 Length = AcpiRecorded16(mBlockLength);
  // A zero count would divide by zero below, and a length shorter than the fixed fields would wrap
  // the unsigned subtraction.
  if (Count == 0 || Length < Parsed) {
    return;
  }
  UINT32 Remaining = Length - Parsed;
  // Frames carry no size of their own, so the space after the fixed fields is shared out evenly: a
  // Length of 100 with 20 bytes parsed and 2 timers gives 40. A count larger than that space gives
  // 0.
  const UINT16 TimerLength = UINT16((Length - Parsed) / Count);
  UINT32 At = AcpiRecorded32(mBlockTimerOffset);
  // The timer offset counts from the start of the block. If it already lies at or past Bound, no
  // frame is parsed and the whole remainder is reported below.
  for (UINT32 Done = 0; Done < Count && TimerLength <= Remaining && At < Bound; ++Done) {
    const UINT32 Timer =
        AcpiParse(TRUE, 2, "GT Block Timer", Block + At, AcpiBounded(TimerLength, At, Bound), kGtBlockTimer);
    if (Timer == 0) {
      break;  // frames of no length would never end the loop
    }
    // Remaining falls by the bytes parsed while At moves by the full frame, so unread bytes add
    // up. With a Length of 120, 20 bytes fixed and 2 timers, frames are 50 long; if 40 are parsed
    // in each, 20 are reported.
    Remaining -= Timer;
    At += TimerLength;
  }
  if (Remaining != 0) {
    AcpiCountError();
    PrintToConOut(u"ERROR:GT Block Timer length mismatch. Unparsed %d bytes.\n", Remaining);
  }
}

}  // namespace

VOID AcpiParseGtdt(IN BOOLEAN Trace, IN UINT8 *Ptr, IN UINT32 AcpiTableLength, IN UINT8) {
  // This table leads to no other, so without trace there is nothing to do.
  if (!Trace) {
    return;
  }
  mTimerCount = mTimerOffset = nullptr;
  AcpiParse(TRUE, 0, "GTDT", Ptr, AcpiTableLength, kGtdt);
  const UINT32 Count = AcpiRecorded32(mTimerCount);
  UINT32 Offset = AcpiRecorded32(mTimerOffset);
  for (UINT32 Index = 0; Index < Count && Offset < AcpiTableLength; ++Index) {
    mPlatformTimerType = mPlatformTimerLength = nullptr;
    AcpiParse(FALSE, 0, nullptr, Ptr + Offset, AcpiTableLength - Offset, kTimerHead);
    const UINT8 Type = AcpiRecorded8(mPlatformTimerType);
    const UINT16 Length = AcpiRecorded16(mPlatformTimerLength);
    // Without this stop, Offset would stand still and the same timer would be parsed again until
    // the count ran out.
    if (Length == 0) {
      AcpiCountError();
      PrintToConOut(u"\nERROR: GTDT: a platform timer of length 0 at offset 0x%x ends the table.\n", Offset);
      return;
    }
    const UINT32 Bound = AcpiBounded(Length, Offset, AcpiTableLength);
    if (Type == 0) {
      ParseGtBlock(Ptr + Offset, Bound);
    } else if (Type == 1) {
      AcpiParse(TRUE, 2, "SBSA Generic Watchdog", Ptr + Offset, Bound, kWatchdog);
    } else {
      AcpiCountError();
      PrintToConOut(u"ERROR: INVALID Platform Timer Type = %d\n", UINT32(Type));
    }
    // Steps by the declared length, not by Bound, so a timer that overruns the table also ends the
    // walk: at offset 160 of a 200-byte table, a length of 100 gives 260. Unknown types are
    // stepped over in the same way.
    Offset += Length;
  }
}
