// The SMBIOS protocol over the default machine's table, read against dmidecode on the same dump: the product
// name, the processors and the memory ranges the boot menu's banner shows; and a damaged table's walk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <Guid/SmBios.h>
#include <Protocol/Smbios.h>
#include <SmbiosService.h>

#include "Core/Machine.h"
#include "Devices/Fixtures/SmbiosFixtures.h"
#include "Devices/Tables/SmbiosTables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Walked {
  std::vector<std::string> Strings;  // "type:field=value", as dmidecode names them
};

// Strings follow the formatted part, one after another, and fields refer to them by number from 1.
// Number 0 means that the field has no string; it matches no index here and gives an empty text,
// as does a number past the last string.
std::string StringOf(const EFI_SMBIOS_TABLE_HEADER *Record, std::uint8_t Number) {
  const char *Text = reinterpret_cast<const char *>(Record) + Record->Length;
  for (std::uint8_t Index = 1; *Text != 0; ++Index) {
    if (Index == Number) {
      return Text;
    }
    // Steps over the text and its NUL. A second NUL found there ends the string set and the loop.
    Text += std::strlen(Text) + 1;
  }
  return "";
}

// What dmidecode prints for a field of the records of one type, in order.
std::vector<std::string> Dmidecode(const std::string &Dump, int Type, const std::string &Field) {
  const std::string Command = "dmidecode --from-dump " + Dump + " -t " + std::to_string(Type) + " 2>/dev/null";
  std::vector<std::string> Values;
  // Errors go to /dev/null, so a dmidecode that cannot run gives an empty list and the comparison
  // with the walked records fails.
  if (FILE *Pipe = popen(Command.c_str(), "r")) {
    char Line[512];
    while (std::fgets(Line, sizeof(Line), Pipe) != nullptr) {
      std::string Text(Line);
      // The tab and the colon make this a match of the whole field name at the start of the line:
      // "Version" does not pick up a line such as "BIOS Version".
      const std::string Key = "\t" + Field + ": ";
      if (Text.rfind(Key, 0) == 0) {
        // The extra 1 taken off drops the newline that fgets keeps.
        Values.push_back(Text.substr(Key.size(), Text.size() - Key.size() - 1));
      }
    }
    pclose(Pipe);
  }
  return Values;
}

// dmidecode's sizes ("512 MB", "2 GB") in MiB.
std::vector<std::string> InMiB(const std::vector<std::string> &Sizes) {
  std::vector<std::string> Converted;
  for (const std::string &Size : Sizes) {
    const std::size_t Blank = Size.find(' ');
    const std::uint64_t Value = std::stoull(Size.substr(0, Blank));
    const std::string Unit = Size.substr(Blank + 1);
    // "2 GB" becomes 2 << 10 = 2048 and "2048 kB" becomes 2; a value in MB stays as it is.
    const std::uint64_t MiB = Unit == "kB"   ? Value >> 10
                              : Unit == "GB" ? Value << 10
                              : Unit == "TB" ? Value << 20
                                             : Value;
    Converted.push_back(std::to_string(MiB));
  }
  return Converted;
}

// The offset of the record after the one at Offset: its formatted part, then its strings up to two NULs.
std::size_t NextRecord(const Bytes &Dump, std::size_t Offset) {
  // Byte 1 of a record is the length of its formatted part. A record without strings still ends in
  // two NULs, so the loop stops at once and the 2 is added all the same. The search has no bound
  // of its own and needs an undamaged dump.
  std::size_t At = Offset + Dump[Offset + 1];
  while (Dump[At] != 0 || Dump[At + 1] != 0) {
    ++At;
  }
  return At + 2;
}

class SmbiosProtocolTest : public ::testing::Test {
 protected:
  // Puts the dump into the machine's tables first, then installs the protocol over that machine's
  // system table and looks it up by the new handle. If the lookup fails the result may be null, so
  // the tests assert on it before use. The interface belongs to the fixture's machine and must not
  // outlive it.
  EFI_SMBIOS_PROTOCOL *Publish(const Bytes &DumpBytes) {
    std::string Error;
    auto Dump = hostfw::tables::ParseSmbiosDump(DumpBytes, Error);
    EXPECT_TRUE(Dump) << Error;
    EXPECT_TRUE(hostfw::tables::PublishSmbios(Machine, *Dump, Error)) << Error;
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(SmbiosProtocolInstall(Machine.SystemTable(), &Handle), EFI_SUCCESS);
    VOID *Interface = nullptr;
    EXPECT_EQ(Machine.BootServices()->HandleProtocol(Handle, &gEfiSmbiosProtocolGuid, &Interface), EFI_SUCCESS);
    return static_cast<EFI_SMBIOS_PROTOCOL *>(Interface);
  }

  hostfw::Machine Machine;
};

TEST_F(SmbiosProtocolTest, RecordsReadAsDmidecodeReadsThem) {
  const Bytes DumpBytes = hostfw::fixtures::DefaultSmbiosTable().Dump(true, {3, 2});
  const std::string File = testing::TempDir() + "smbios-protocol.bin";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before dmidecode opens it.
  std::ofstream(File, std::ios::binary)
      .write(reinterpret_cast<const char *>(DumpBytes.data()), std::streamsize(DumpBytes.size()));
  EFI_SMBIOS_PROTOCOL *Smbios = Publish(DumpBytes);
  ASSERT_NE(Smbios, nullptr);

  std::vector<std::string> Products, Processors, Speeds, Ranges;
  // This reserved handle asks GetNext for the first record. Each call then stores the handle of
  // the record it found, which is where the next call goes on from.
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  while (Smbios->GetNext(Smbios, &Handle, nullptr, &Record, nullptr) == EFI_SUCCESS) {
    const auto *Bytes8 = reinterpret_cast<const std::uint8_t *>(Record);
    if (Record->Type == 1) {
      // Byte 5 holds a string number, not text, so the name has to be looked up behind the record;
      // byte 0x10 of a processor record works the same way.
      Products.push_back(StringOf(Record, Bytes8[5]));
    } else if (Record->Type == 4) {
      Processors.push_back(StringOf(Record, Bytes8[0x10]));
      // The current speed is a little-endian 16-bit value in MHz at offset 0x16.
      Speeds.push_back(std::to_string(Bytes8[0x16] | Bytes8[0x17] << 8) + " MHz");
    } else if (Record->Type == 19) {
      std::uint32_t Start = 0, End = 0;
      // The addresses are copied out because a record can start at any byte offset, where a direct
      // 32-bit read might be misaligned.
      std::memcpy(&Start, Bytes8 + 4, 4);
      std::memcpy(&End, Bytes8 + 8, 4);
      // Both addresses are in KiB and the end is inclusive, hence the 1: 0 to 0x7FFFF is 0x80000
      // KiB, or 512 MiB. Widening to 64 bits first keeps a range that ends at 0xFFFFFFFF from
      // wrapping to 0.
      Ranges.push_back(std::to_string((std::uint64_t(End) - Start + 1) >> 10));
    }
  }
  EXPECT_EQ(Products, Dmidecode(File, 1, "Product Name"));
  EXPECT_EQ(Processors, Dmidecode(File, 4, "Version"));
  EXPECT_EQ(Speeds, Dmidecode(File, 4, "Current Speed"));
  EXPECT_EQ(Ranges, InMiB(Dmidecode(File, 19, "Range Size")));
  // Two empty lists would also compare equal, so these checks prove that something was compared.
  EXPECT_FALSE(Products.empty());
  EXPECT_FALSE(Ranges.empty());

  // A type filter gives only that type's records.
  EFI_SMBIOS_TYPE Type = 4;
  // The first walk left its last position in the handle; without this reset the filtered walk
  // would not start at the beginning.
  Handle = SMBIOS_HANDLE_PI_RESERVED;
  std::size_t Count = 0;
  while (Smbios->GetNext(Smbios, &Handle, &Type, &Record, nullptr) == EFI_SUCCESS) {
    EXPECT_EQ(Record->Type, 4);
    ++Count;
  }
  EXPECT_EQ(Count, Processors.size());
}

TEST_F(SmbiosProtocolTest, AWalkStopsAtARecordThatLeavesTheTable) {
  Bytes DumpBytes = hostfw::fixtures::DefaultSmbiosTable().Dump(true, {3, 2});
  // The last record before the end claims a formatted part longer than the rest of the table.
  std::size_t Last = 0x20;
  // Records begin at offset 0x20 of the dump, and type 127 marks the end of the table. Last trails
  // one record behind Next, so it is left on the record just before the end marker.
  for (std::size_t Next = NextRecord(DumpBytes, Last); DumpBytes[Next] != 127; Next = NextRecord(DumpBytes, Next)) {
    Last = Next;
  }
  // Done after the search, because NextRecord relies on this same length byte.
  DumpBytes[Last + 1] = 0xFF;
  EFI_SMBIOS_PROTOCOL *Smbios = Publish(DumpBytes);
  ASSERT_NE(Smbios, nullptr);
  EFI_SMBIOS_HANDLE Handle = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER *Record = nullptr;
  std::size_t Count = 0;
  // The limit turns a walk that goes round forever into a failed check below instead of a hung
  // test.
  while (Smbios->GetNext(Smbios, &Handle, nullptr, &Record, nullptr) == EFI_SUCCESS && Count < 1000) {
    EXPECT_NE(reinterpret_cast<const std::uint8_t *>(Record)[0], 127) << "the walk went past the damaged record";
    ++Count;
  }
  // The records before the damaged one must still be delivered; refusing the whole table would not
  // do.
  EXPECT_GE(Count, 1u);
  EXPECT_LT(Count, 1000u);
}

}  // namespace
