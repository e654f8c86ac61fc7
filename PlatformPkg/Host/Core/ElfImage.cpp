/*
 * Decides from a file's bytes alone whether it can be loaded, and collects the subsystem and the
 * package list on the way. CheckImage moves from coarse tests to fine ones: the magic, the
 * processor and file type, the section table, the segments, and then one pass over the sections.
 * Headers are copied out through ReadAt, which yields nothing when a structure would cross the end
 * of the file. The first test that fails returns a refusal with its status and reason.
 */
#include "Core/ElfImage.h"

#include <elf.h>

#include <Uefi/UefiInternalFormRepresentation.h>

#include <cstring>
#include <optional>

namespace hostfw {
namespace {

#if defined(__x86_64__)
constexpr UINT16 kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr UINT16 kHostMachine = EM_AARCH64;
#else
#error "hostfw runs on x86-64 and AArch64 Linux"
#endif

constexpr char kSubsystemSection[] = ".vyx.subsystem";
constexpr char kPackageListSection[] = ".vyx.hii";

template <typename T>
std::optional<T> ReadAt(const std::vector<std::uint8_t> &bytes, std::uint64_t offset) {
  // The room left is compared instead of adding offset and size, which could wrap. In a file of
  // 100 bytes, a 4-byte read at offset 98 finds 2 bytes left and gives nothing.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
    return std::nullopt;
  }
  T value;
  // The copy is needed because an offset from the file need not be aligned for T.
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

ImageCheck Refuse(EFI_STATUS status, std::string reason) {
  return ImageCheck{status, std::move(reason), 0, {}};
}

// Each path through here is a refusal; the header is read only to choose the status and the
// reason.
ImageCheck CheckPe(const std::vector<std::uint8_t> &bytes) {
  // An MZ file holds the offset of its PE signature at 0x3C, and the machine field follows the 4
  // signature bytes. The offset is widened before 4 is added so that the sum cannot wrap in 32
  // bits.
  const auto peOffset = ReadAt<UINT32>(bytes, 0x3C);
  const auto signature = peOffset ? ReadAt<UINT32>(bytes, *peOffset) : std::nullopt;
  const auto machine = peOffset ? ReadAt<UINT16>(bytes, std::uint64_t(*peOffset) + 4) : std::nullopt;
  if (!signature || *signature != 0x00004550 || !machine) {
    return Refuse(EFI_LOAD_ERROR, "an MZ file without a valid PE header");
  }
  const char *name = *machine == 0xAA64 ? "AArch64" : *machine == 0x8664 ? "X64" : "another machine";
  return Refuse(EFI_UNSUPPORTED, std::string("a PE32+ image for ") + name +
                                     "; this machine runs the host build's images (ELF shared objects)");
}

// The section's name, if it lies inside the file and the string table.
std::optional<std::string> SectionName(const std::vector<std::uint8_t> &bytes, const Elf64_Shdr &strings,
                                       UINT32 nameOffset) {
  if (nameOffset >= strings.sh_size || strings.sh_offset > bytes.size() ||
      bytes.size() - strings.sh_offset < strings.sh_size) {
    return std::nullopt;
  }
  const char *start = reinterpret_cast<const char *>(bytes.data() + strings.sh_offset + nameOffset);
  const std::size_t limit = strings.sh_size - nameOffset;
  const std::size_t length = strnlen(start, limit);
  // Reaching the limit means that the name has no terminator inside the table. With a table of 10
  // bytes and a name at 6 the limit is 4: "abc" with its null has length 3 and passes, while
  // "abcd" gives 4 and is rejected.
  return length == limit ? std::nullopt : std::optional<std::string>(std::string(start, length));
}

// The loader maps every loadable segment from the file and reads the dynamic section: each must lie inside the
// file, or mapping it faults inside the loader.
std::optional<std::string> CheckSegments(const std::vector<std::uint8_t> &bytes, const Elf64_Ehdr &header) {
  // The entry size must match exactly, because the loop steps through the table by the size of
  // Elf64_Phdr.
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(Elf64_Phdr)) {
    return "an ELF file with malformed program headers";
  }
  for (UINT16 index = 0; index < header.e_phnum; ++index) {
    const auto segment = ReadAt<Elf64_Phdr>(bytes, header.e_phoff + std::uint64_t(index) * sizeof(Elf64_Phdr));
    if (!segment) {
      return "an ELF file whose program headers lie outside it";
    }
    if (segment->p_type != PT_LOAD && segment->p_type != PT_DYNAMIC) {
      continue;
    }
    // A segment may be larger in memory than in the file, the rest being zero-filled data, but not
    // the other way round.
    if (segment->p_offset > bytes.size() || bytes.size() - segment->p_offset < segment->p_filesz ||
        segment->p_filesz > segment->p_memsz) {
      return "an ELF file with a segment that lies outside it";
    }
  }
  return std::nullopt;
}

}  // namespace

ImageCheck CheckImage(const std::vector<std::uint8_t> &bytes) {
  if (bytes.empty()) {
    return Refuse(EFI_LOAD_ERROR, "an empty file");
  }
  // This comes before the ELF test so that a PE image is refused with a reason that names its
  // processor.
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
    return CheckPe(bytes);
  }
  const auto header = ReadAt<Elf64_Ehdr>(bytes, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) {
    return Refuse(EFI_LOAD_ERROR, "neither an ELF shared object nor a PE32+ image");
  }
  if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB) {
    return Refuse(EFI_UNSUPPORTED, "not a 64-bit little-endian ELF file");
  }
  if (header->e_machine != kHostMachine) {
    return Refuse(EFI_UNSUPPORTED,
                  "an ELF file for machine " + std::to_string(header->e_machine) + ", not for this processor");
  }
  if (header->e_type != ET_DYN) {
    return Refuse(EFI_UNSUPPORTED, "an ELF file that is not a shared object");
  }
  // The name table's index must be that of an existing section. This also refuses a file without
  // sections, since any index is at least 0.
  if (header->e_shentsize != sizeof(Elf64_Shdr) || header->e_shstrndx >= header->e_shnum) {
    return Refuse(EFI_LOAD_ERROR, "an ELF file with malformed section headers");
  }
  const auto strings =
      ReadAt<Elf64_Shdr>(bytes, header->e_shoff + std::uint64_t(header->e_shstrndx) * sizeof(Elf64_Shdr));
  if (!strings) {
    return Refuse(EFI_LOAD_ERROR, "an ELF file whose section headers lie outside it");
  }
  if (const auto problem = CheckSegments(bytes, *header)) {
    return Refuse(EFI_LOAD_ERROR, *problem);
  }
  // The package list is kept apart from the result because its section may come before the one
  // with the subsystem. If a section name is repeated, the last one wins.
  std::optional<ImageCheck> found;
  std::vector<std::uint8_t> packageList;
  for (UINT16 index = 0; index < header->e_shnum; ++index) {
    const auto section = ReadAt<Elf64_Shdr>(bytes, header->e_shoff + std::uint64_t(index) * sizeof(Elf64_Shdr));
    if (!section) {
      return Refuse(EFI_LOAD_ERROR, "an ELF file whose section headers lie outside it");
    }
    // A section whose name cannot be read is passed over and does not make the image fail.
    const auto name = SectionName(bytes, *strings, section->sh_name);
    if (name && *name == kSubsystemSection) {
      const auto subsystem = section->sh_size >= 2 ? ReadAt<UINT16>(bytes, section->sh_offset) : std::nullopt;
      if (!subsystem || *subsystem < EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION ||
          *subsystem > EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER) {
        return Refuse(EFI_UNSUPPORTED, "an image with an unknown subsystem");
      }
      found = ImageCheck{EFI_SUCCESS, {}, *subsystem, {}};
    } else if (name && *name == kPackageListSection) {
      const auto list = ReadAt<EFI_HII_PACKAGE_LIST_HEADER>(bytes, section->sh_offset);
      // The length comes from the list itself, so it is held against both the section and the
      // bytes left in the file. The subtraction cannot wrap, as ReadAt has already succeeded at
      // this offset. A section may be longer than its list, and the surplus is not kept.
      if (!list || list->PackageLength < sizeof *list || list->PackageLength > section->sh_size ||
          bytes.size() - section->sh_offset < list->PackageLength) {
        return Refuse(EFI_LOAD_ERROR, "an image whose HII package list does not fit its section");
      }
      packageList.assign(bytes.begin() + std::ptrdiff_t(section->sh_offset),
                         bytes.begin() + std::ptrdiff_t(section->sh_offset + list->PackageLength));
    }
  }
  if (!found) {
    return Refuse(EFI_LOAD_ERROR, "a shared object that is not an image (it has no .vyx.subsystem section)");
  }
  found->packageList = std::move(packageList);
  return *found;
}

}  // namespace hostfw
