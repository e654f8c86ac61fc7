/*
 * Reads ACPI tables from a directory and lays them out in the machine's memory so that they can be
 * found through one root pointer. LoadAcpiTables yields pairs of signature and bytes;
 * PublishAcpiTables works from the leaves up, because an address must be known before the
 * structure holding it is filled and summed. The DSDT and FACS are placed first, then the other
 * tables, then the XSDT and last the RSDP. A failed placement travels on as address 0 and is
 * checked for once, before the root pointer is installed.
 */
#include "Devices/Tables/AcpiTables.h"

#include <Guid/Acpi.h>
#include <IndustryStandard/Acpi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Devices/Tables/TableBytes.h"

namespace hostfw::tables {
namespace {

constexpr std::size_t kHeaderSize = sizeof(EFI_ACPI_DESCRIPTION_HEADER);
constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kChecksumOffset = 9;
constexpr std::size_t kOemIdOffset = 10;
constexpr std::size_t kOemIdentitySize = 6 + 8;  // OEM ID and OEM table ID
// FADT fields: the 32-bit FACS and DSDT pointers, and their 64-bit forms of ACPI 2.0.
constexpr std::size_t kFirmwareCtrl = 36;
constexpr std::size_t kDsdt = 40;
constexpr std::size_t kXFirmwareCtrl = 132;
constexpr std::size_t kXDsdt = 140;
constexpr char kRsdpSignature[] = "RSD PTR ";

std::string SignatureOf(const std::vector<std::uint8_t> &bytes) {
  // A file of fewer than four bytes gives a shorter signature instead of a read past its end; the
  // length check in LoadAcpiTables then rejects it.
  return std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(4, bytes.size()));
}

// Sets the pointer fields of one table (32- and 64-bit form) to a new address: the set ones, or the
// widest that fits when neither was set.
void PointFadtAt(std::vector<std::uint8_t> &fadt, std::size_t narrow, std::size_t wide, UINT64 address) {
  // The 64-bit field counts only when all of it lies inside the table: the one at 140 needs at
  // least 148 bytes. Shorter FADTs have just the 32-bit field.
  const bool hasWide = fadt.size() >= wide + 8;
  const bool narrowSet = FieldAt<UINT32>(fadt, narrow) != 0;
  const bool wideSet = hasWide && FieldAt<UINT64>(fadt, wide) != 0;
  // Both forms are cleared; PatchKeepingSum does nothing for a field that lies beyond a short
  // table.
  if (address == 0) {
    PatchKeepingSum<UINT32>(fadt, kChecksumOffset, narrow, 0);
    PatchKeepingSum<UINT64>(fadt, kChecksumOffset, wide, 0);
    return;
  }
  // If only the 32-bit field was set, only that one is written; if both were, both are. If neither
  // was, a long table gets the 64-bit field and a short one the 32-bit field. The narrowing loses
  // nothing, since PlaceInMemory allocates below 4 GiB.
  if (narrowSet || !hasWide) {
    PatchKeepingSum(fadt, kChecksumOffset, narrow, UINT32(address));
  }
  if (wideSet || (hasWide && !narrowSet)) {
    PatchKeepingSum(fadt, kChecksumOffset, wide, address);
  }
}

}  // namespace

std::optional<std::vector<AcpiTable>> LoadAcpiTables(const std::string &directory, std::string &error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  fs::directory_iterator entries(directory, failure);
  if (failure) {
    error = directory + ": " + failure.message();
    return std::nullopt;
  }
  std::vector<fs::path> files;
  for (const fs::directory_entry &entry : entries) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no defined order; sorting keeps the order of the XSDT entries the same
  // from run to run.
  std::sort(files.begin(), files.end());
  std::vector<AcpiTable> tables;
  for (const fs::path &file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set and stops here. An empty file that did
    // open passes and is refused by the length check below.
    if (!in.eof() && !in) {
      error = file.string() + ": cannot be read";
      return std::nullopt;
    }
    // The RSDP has an eight-character signature and lacks the common header, so it is recognized
    // before the bytes are treated as an ordinary table.
    if (bytes.size() >= 8 && std::equal(kRsdpSignature, kRsdpSignature + 8, bytes.begin())) {
      continue;
    }
    const std::string signature = SignatureOf(bytes);
    if (signature == "RSDT" || signature == "XSDT") {
      continue;
    }
    // Eight bytes cover the signature and the length field, which is as much of a FACS as the code
    // here reads.
    if (bytes.size() < (signature == "FACS" ? 8 : kHeaderSize)) {
      error = file.string() + ": too short for an ACPI table (" + std::to_string(bytes.size()) + " bytes)";
      return std::nullopt;
    }
    tables.push_back({signature, std::move(bytes)});
  }
  return tables;
}

std::optional<PublishedAcpi> PublishAcpiTables(Machine &machine, const std::vector<AcpiTable> &tables,
                                               std::string &error) {
  auto find = [&](const char *signature) {
    return std::find_if(tables.begin(), tables.end(), [&](const AcpiTable &t) { return t.signature == signature; });
  };
  auto place = [&](const std::vector<std::uint8_t> &bytes) {
    // A table that claims to be longer than its file gets that much memory, zeros after the file's bytes.
    const std::size_t claimed = bytes.size() >= 8 ? FieldAt<UINT32>(bytes, kLengthOffset) : 0;
    // The 16 MiB cap keeps a nonsense length from asking for a huge block. It limits only the
    // padding: a file longer than its claim is still copied whole.
    return PlaceInMemory(machine, EfiACPIReclaimMemory, bytes, std::min<std::size_t>(claimed, 16u << 20));
  };
  PublishedAcpi published;
  published.tables.assign(tables.size(), 0);
  const auto dsdt = find("DSDT");
  const auto facs = find("FACS");
  // Here 0 means either that there is no such table or that memory ran out. The two are told apart
  // at the end, because only a table that exists has a slot in published.tables.
  const UINT64 dsdtAddress = dsdt == tables.end() ? 0 : place(dsdt->bytes);
  const UINT64 facsAddress = facs == tables.end() ? 0 : place(facs->bytes);
  std::vector<std::uint8_t> identity(kOemIdentitySize, ' ');
  std::vector<UINT64> entries;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const AcpiTable &table = tables[i];
    if (table.signature == "DSDT" || table.signature == "FACS") {
      // A second DSDT or FACS in the list is not placed; its slot gets the address of the first.
      published.tables[i] = table.signature == "DSDT" ? dsdtAddress : facsAddress;
      continue;
    }
    // The pointers are patched in a copy, so the caller's tables keep their original bytes.
    std::vector<std::uint8_t> bytes = table.bytes;
    if (table.signature == "FACP") {
      PointFadtAt(bytes, kDsdt, kXDsdt, dsdtAddress);
      PointFadtAt(bytes, kFirmwareCtrl, kXFirmwareCtrl, facsAddress);
      // This reads up to byte 24, which the header length check guarantees for tables loaded from
      // files. Without a FADT the identity stays all spaces.
      std::copy_n(bytes.begin() + kOemIdOffset, kOemIdentitySize, identity.begin());
    }
    published.tables[i] = place(bytes);
    entries.push_back(published.tables[i]);
  }

  // Each entry is an unaligned 64-bit address right after the 36-byte header, so three tables make
  // 36 + 24 = 60 bytes.
  std::vector<std::uint8_t> xsdt(kHeaderSize + 8 * entries.size(), 0);
  std::copy_n("XSDT", 4, xsdt.begin());
  SetField<UINT32>(xsdt, kLengthOffset, UINT32(xsdt.size()));
  xsdt[8] = 1;
  std::copy(identity.begin(), identity.end(), xsdt.begin() + kOemIdOffset);
  SetField<UINT32>(xsdt, 24, 1);                                       // OEM revision
  SetField<UINT32>(xsdt, 28, EFI_ACPI_SIGNATURE('V', 'Y', 'X', ' '));  // creator
  SetField<UINT32>(xsdt, 32, 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SetField<UINT64>(xsdt, kHeaderSize + 8 * i, entries[i]);
  }
  // Sealing has to follow the last field written and precede place, which copies the bytes.
  SealChecksum(xsdt.data(), xsdt.size(), kChecksumOffset);
  published.xsdt = place(xsdt);

  std::vector<std::uint8_t> rsdp(sizeof(EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER), 0);
  std::copy_n(kRsdpSignature, 8, rsdp.begin());
  std::copy_n(identity.begin(), 6, rsdp.begin() + 9);
  rsdp[15] = EFI_ACPI_2_0_ROOT_SYSTEM_DESCRIPTION_POINTER_REVISION;
  SetField<UINT32>(rsdp, 20, UINT32(rsdp.size()));
  SetField<UINT64>(rsdp, 24, published.xsdt);
  // The first checksum covers only the leading 20 bytes and the second the whole structure, the
  // first checksum byte included. Sealing them the other way round would spoil the second.
  SealChecksum(rsdp.data(), EFI_ACPI_1_0_RSDP_SIZE, 8);
  SealChecksum(rsdp.data(), rsdp.size(), 32);
  published.rsdp = PlaceInMemory(machine, EfiACPIReclaimMemory, rsdp);

  const bool placed = published.rsdp != 0 && published.xsdt != 0 &&
                      std::none_of(published.tables.begin(), published.tables.end(), [](UINT64 a) { return a == 0; });
  if (!placed) {
    error = "no memory for the ACPI tables";
    return std::nullopt;
  }
  const EFI_STATUS status = machine.Tables().Install(&gEfiAcpi20TableGuid, reinterpret_cast<VOID *>(published.rsdp));
  if (EFI_ERROR(status)) {
    error = "the ACPI tables cannot be installed";
    return std::nullopt;
  }
  return published;
}

}  // namespace hostfw::tables
