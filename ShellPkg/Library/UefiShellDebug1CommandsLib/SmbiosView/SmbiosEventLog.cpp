// Type 15, the system event log: the structure's fields and, for a log in memory, its header and records,
// read only inside the log area the structure gives.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "LibSmbiosView.h"
#include "SmbiosValueTables.h"

namespace {

// Matches index 3 of kMethods in ShowAccessMethod, and is the one method whose log is read here.
constexpr UINT8 kMemoryMapped = 3;
// One type byte, one length byte and six bytes of date and time; the optional data of a record
// starts behind them.
constexpr UINTN kRecordHeader = 8;
constexpr UINT8 kEndOfLog = 0xFF;

// Value is widened to 32 bits because %x takes a 32-bit argument, so callers can pass bytes and
// words directly.
VOID Hex(CONST CHAR16 *Name, UINT32 Value) {
  ShellPrintAt(-1, -1, u"%s: 0x%x\n", Name, Value);
}

VOID ShowAccessMethod(UINT8 Method) {
  ShellPrintAt(-1, -1, u"Access method: ");
  constexpr CONST CHAR16 *kMethods[] = {u"Indexed I/O: 1 8-bit index port, 1 8-bit data port\r\n",
                                        u"Indexed I/O: 2 8-bit index ports, 1 8-bit data port\r\n",
                                        u"Indexed I/O: 1 16-bit index port, 1 8-bit data port\r\n",
                                        u"Memory-mapped physical 32-bit address\r\n",
                                        u"Available via General-Purpose NonVolatile Data functions\r\n"};
  // The table is indexed by the method value itself, so its order must not change. Values 5 to
  // 0x7F and 0x80 upwards have no entry and get a range text.
  if (Method < 5) {
    ShellPrintAt(-1, -1, kMethods[Method]);
  } else if (Method < 0x80) {
    ShellPrintAt(-1, -1, u"Available for future assignment via this specification\r\n");
  } else {
    ShellPrintAt(-1, -1, u"BIOS Vendor/OEM-specific \r\n");
  }
}

// Bit 0 is reported only when set, bit 1 either way, and the remaining bits only when one of them
// is set. Status 0x05 prints valid, not full, and reserved bits 0x1.
VOID ShowLogStatus(UINT8 Status) {
  ShellPrintAt(-1, -1, u"Log Status: ");
  if ((Status & 1) != 0) {
    ShellPrintAt(-1, -1, u"Log area valid\r\n");
  }
  ShellPrintAt(-1, -1, (Status & 2) != 0 ? u"Log area full\r\n" : u"Log area not full\r\n");
  if ((Status >> 2) != 0) {
    ShellPrintAt(-1, -1, u"Reserved bits not zero - 0x%x\r\n", UINT32(Status >> 2));
  }
}

VOID ShowHeaderFormat(UINT8 Format) {
  if (Format == 0) {
    ShellPrintAt(-1, -1, u"No Header\r\n");
  } else if (Format == 1) {
    ShellPrintAt(-1, -1, u"Type 1 log header\r\n");
  } else if (Format >= 0x80) {
    ShellPrintAt(-1, -1, u"BIOS Vendor/OEM-specific format\r\n");
  } else {
    ShellPrintAt(-1, -1, u"Available for future\r\n");
  }
}

// Reads up to Header[15], so the caller must have checked that 16 bytes lie inside the log area.
VOID ShowTypeOneHeader(CONST UINT8 *Header) {
  ShellPrintAt(-1, -1, u"Type 1 log header\r\n");
  ShellPrintAt(-1, -1, u"System Event Log Header Type1 Format:\r\n");
  ShellPrintAt(-1, -1, u"OEM Reserved:\r\n0x%x 0x%x 0x%x 0x%x 0x%x\r\n", UINT32(Header[0]), UINT32(Header[1]),
               UINT32(Header[2]), UINT32(Header[3]), UINT32(Header[4]));
  ShellPrintAt(-1, -1, u"Multiple Event Time Window: 0x%x\r\n", UINT32(Header[5]));
  ShellPrintAt(-1, -1, u"Multiple Event Count Increment: 0x%x\r\n", UINT32(Header[6]));
  ShellPrintAt(-1, -1, u"Pre-boot Event Log Reset - CMOS Address: 0x%x\r\n", UINT32(Header[7]));
  ShellPrintAt(-1, -1, u"Pre-boot Event Log Reset - CMOS Bit Index: 0x%x\r\n", UINT32(Header[8]));
  ShellPrintAt(-1, -1, u"CMOS Checksum - Starting Offset: 0x%x\r\n", UINT32(Header[9]));
  ShellPrintAt(-1, -1, u"CMOS Checksum - Byte Count: 0x%x\r\n", UINT32(Header[10]));
  ShellPrintAt(-1, -1, u"Reserved: 0x%x 0x%x 0x%x\r\n", UINT32(Header[12]), UINT32(Header[13]), UINT32(Header[14]));
  ShellPrintAt(-1, -1, u"HeaderRevision: 0x%x\r\n", UINT32(Header[15]));
}

// Record[8] is read at once, so Length must be at least 9. The data behind it starts at offset 9,
// and each reader below checks Length before touching its bytes.
VOID ShowRecordData(CONST UINT8 *Record, UINTN Length, UINT8 Option) {
  const UINT8 Format = Record[8];
  SmbiosDisplayText(kEventLogDataFormats, Format, Option);
  auto Handle = [&]() {
    if (Length >= 11) {
      ShellPrintAt(-1, -1, u"SMBIOS structure associated with the hardware element that failed\r\n");
      ShellPrintAt(-1, -1, u"Structure handle = 0x%x\r\n", UINT32(UnalignedRead16(Record + 9)));
    }
  };
  // The counter's place depends on what comes before it: offset 9 when it stands alone, 11 behind
  // a two-byte handle and 13 behind a four-byte type.
  auto Counter = [&](UINTN At) {
    if (Length >= At + 4) {
      ShellPrintAt(-1, -1, u"multiple-event counter: 0x%x\r\n", UnalignedRead32(Record + At));
    }
  };
  switch (Format) {
    case 0:
      ShellPrintAt(-1, -1, u"No standard format data is available\r\n");
      return;
    case 1:
      Handle();
      return;
    case 2:
      Counter(9);
      return;
    case 3:
      Handle();
      Counter(11);
      return;
    case 4:
      // Two double words at offsets 9 and 13 end at 17; a shorter record shows neither of them.
      if (Length >= 17) {
        ShellPrintAt(-1, -1, u"POST Results Bitmap - First DWORD:\r\n");
        PrintToConOut(u"0x%x\n", UnalignedRead32(Record + 9));
        ShellPrintAt(-1, -1, u"POST Results Bitmap - Second DWORD:\r\n");
        PrintToConOut(u"0x%x\n", UnalignedRead32(Record + 13));
      }
      return;
    case 5:
    case 6:
      if (Length >= 13) {
        const UINT32 Type = UnalignedRead32(Record + 9);
        ShellPrintAt(-1, -1, u"System Management Types: ");
        // The OEM bit is tested before the range, so a value with bit 31 set is never compared
        // with 0x10000 to 0x1FFFF.
        if ((Type & 0x80000000u) != 0) {
          ShellPrintAt(-1, -1, u"OEM assigned\r\n");
        } else if (Type >= 0x10000 && Type <= 0x1FFFF) {
          ShellPrintAt(-1, -1, u"A system-management probe or cooling device is out-of-range\r\n");
        } else {
          PrintToConOut(u"0x%x\n", Type);
        }
      }
      if (Format == 6) {
        Counter(13);
      }
      return;
    default:
      ShellPrintAt(-1, -1,
                   Format >= 0x80 ? u"Available for system- and OEM-specific assignments\r\n"
                                  : u"Unused, available for assignment by this specification\r\n");
      return;
  }
}

VOID ShowRecords(CONST UINT8 *Records, UINTN Bound, UINT8 Option) {
  ShellPrintAt(-1, -1, u"\r\nSystem Event Log records:\r\n");
  // Offset advances by each record's own length. The condition keeps the eight header bytes inside
  // Bound before any of them is read.
  for (UINTN Offset = 0; Offset + kRecordHeader <= Bound;) {
    CONST UINT8 *Record = Records + Offset;
    if (Record[0] == kEndOfLog) {
      return;
    }
    // The top bit is a flag and not part of the length: 0x8C means 12 bytes and a record that has
    // not been read.
    const UINTN Length = Record[1] & 0x7F;
    // A record shorter than its own header would not move the walk on, or reach outside the area.
    if (Length < kRecordHeader || Offset + Length > Bound) {
      return;
    }
    SmbiosDisplayText(kEventLogTypes, Record[0], Option);
    ShellPrintAt(-1, -1, u"Log Header Len: ");
    ShellPrintAt(-1, -1, u" %d\r\n", UINT32(Length));
    ShellPrintAt(-1, -1,
                 (Record[1] & 0x80) != 0 ? u"This record has not been read\r\n" : u"This record has been read\r\n");
    ShellPrintAt(-1, -1, u"Date/Time: ");
    const UINT8 Year = Record[2];
    if (Year > 0x99) {
      ShellPrintAt(-1, -1, u"error");
    } else {
      // The date bytes are binary-coded decimal, so printing them in hexadecimal gives the digits
      // as they are. Year 0x23 becomes 2023 and 0x98 becomes 1998.
      ShellPrintAt(-1, -1, Year < 0x80 ? u"20" : u"19");
      ShellPrintAt(-1, -1, u"%02x/%02x/%02x, %x:%x:%x\r\n", UINT32(Record[2]), UINT32(Record[3]), UINT32(Record[4]),
                   UINT32(Record[5]), UINT32(Record[6]), UINT32(Record[7]));
      // Without a ninth byte there is no format code to read. A record with a bad year also shows
      // no data, but the walk still goes on to the next one.
      if (Length >= 9) {
        ShowRecordData(Record, Length, Option);
      }
    }
    Offset += Length;
  }
}

}  // namespace

// A structure shorter than its fixed 0x17 bytes shows nothing and still counts as success, because
// the fields below are read without further length checks.
EFI_STATUS SmbiosShowEventLog(IN CONST UINT8 *Structure, IN UINT8 Length, IN UINT8 Option) {
  if (Length < 0x17) {
    return EFI_SUCCESS;
  }
  const UINT16 AreaLength = UnalignedRead16(Structure + 0x04);
  const UINT16 HeaderStart = UnalignedRead16(Structure + 0x06);
  const UINT16 DataStart = UnalignedRead16(Structure + 0x08);
  const UINT8 Method = Structure[0x0A];
  const UINT32 Address = UnalignedRead32(Structure + 0x10);
  const UINT8 HeaderFormat = Structure[0x14];
  Hex(u"LogAreaLength", AreaLength);
  Hex(u"LogHeaderStartOffset", HeaderStart);
  Hex(u"LogDataStartOffset", DataStart);
  ShowAccessMethod(Method);
  Hex(u"AccessMethodAddress", Address);
  ShowLogStatus(Structure[0x0B]);
  Hex(u"LogChangeToken", UnalignedRead32(Structure + 0x0C));
  ShellPrintAt(-1, -1, u"Log Header Format: \r\n");
  ShowHeaderFormat(HeaderFormat);
  const UINT8 Descriptors = Structure[0x15];
  const UINT8 DescriptorLength = Structure[0x16];
  Hex(u"NumberOfSupportedLogTypeDescriptors", Descriptors);
  Hex(u"LengthOfLogTypeDescriptor", DescriptorLength);
  // The count comes from the table, so each two-byte descriptor must also end inside Length. With
  // Length 0x1B two are shown, whatever higher count is given.
  for (UINTN Index = 0; Index < Descriptors && 0x17 + 2 * (Index + 1) <= Length; ++Index) {
    CONST UINT8 *Descriptor = Structure + 0x17 + 2 * Index;
    ShellPrintAt(-1, -1, u"Supported Event Log Type Descriptors %d:\r\n", UINT32(Index + 1));
    SmbiosDisplayText(kEventLogTypes, Descriptor[0], Option);
    SmbiosDisplayText(kEventLogDataFormats, Descriptor[1], Option);
  }
  // Lower levels end here, before any memory outside the structure is read.
  if (Option < SHOW_DETAIL) {
    return EFI_SUCCESS;
  }
  if (Method != kMemoryMapped) {
    ShellPrintAt(-1, -1, u"Access Method %d has not supported\r\n", UINT32(Method));
    return EFI_UNSUPPORTED;
  }
  if (Address == 0) {
    return EFI_SUCCESS;  // no log area to read
  }
  // The physical address is used directly as a pointer, which relies on memory being mapped one to
  // one.
  CONST UINT8 *Area = reinterpret_cast<CONST UINT8 *>(UINTN(Address));
  ShellPrintAt(-1, -1, u"\r\nLog Header: ");
  // A type 1 header that would cross the area's end is not read; just its format name is printed.
  if (HeaderFormat == 1 && UINTN(HeaderStart) + 16 <= AreaLength) {
    ShowTypeOneHeader(Area + HeaderStart);
  } else {
    ShowHeaderFormat(HeaderFormat);
  }
  // The records lie from the data start to the end of the log area.
  const UINTN End = UINTN(AreaLength) + HeaderStart;
  // A data start at or behind the area's end gives 0, so the subtraction cannot wrap. With an area
  // of 0x200 bytes and data at 0x10, 0x1F0 bytes are left for records.
  const UINTN Bound = DataStart < End && DataStart < AreaLength ? (End < AreaLength ? End : AreaLength) - DataStart : 0;
  ShowRecords(Area + DataStart, Bound, Option);
  return EFI_SUCCESS;
}
