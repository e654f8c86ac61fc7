/*
 * Turns a variable store into the bytes of its file and back. Encode writes only the non-volatile
 * variables and closes with a checksum over what it wrote. Decode checks the start and the
 * checksum first, then takes the records through Reader and applies the size limits of the store,
 * so that a file it accepts can be loaded as it stands. The two must change together, field for
 * field.
 */
#include "Core/VariableFile.h"

#include "Core/Crc32.h"
#include "Core/Guid.h"

#include <cstring>

namespace hostfw {
namespace {

constexpr char kMagic[8] = {'V', 'Y', 'X', 'V', 'A', 'R', 'S', '1'};

// Copies the value's bytes as they lie in memory, so the file has the host's byte order and T must
// be a plain type without padding.
template <typename T>
void Put(std::vector<std::uint8_t> &out, const T &value) {
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// Hands out bytes in order up to a given end, which Decode sets before the checksum. A Take that
// does not fit copies nothing and does not advance.
class Reader {
 public:
  Reader(const std::vector<std::uint8_t> &bytes, std::size_t end) : bytes_(bytes), end_(end) {}
  bool Take(void *out, std::size_t size) {
    // offset_ never passes end_, so this subtraction cannot wrap, while offset_ + size could for a
    // huge size.
    if (end_ - offset_ < size) {
      return false;
    }
    if (size == 0) {
      return true;  // an empty record's data has no buffer to copy into
    }
    std::memcpy(out, bytes_.data() + offset_, size);
    offset_ += size;
    return true;
  }
  bool AtEnd() const { return offset_ == end_; }

 private:
  const std::vector<std::uint8_t> &bytes_;
  std::size_t end_;
  std::size_t offset_ = 0;
};

}  // namespace

std::vector<std::uint8_t> VariableFile::Encode(const Variables &store) {
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  UINT32 count = 0;
  for (const auto &variable : store.variables_) {
    // Must count by the same test as the loop below, or Decode would find too few or too many
    // records.
    count += (variable.attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  }
  Put(out, count);
  for (const auto &variable : store.variables_) {
    if ((variable.attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
      continue;
    }
    Put(out, variable.guid);
    Put(out, variable.attributes);
    // The size is in bytes and includes the NUL: a name of 4 characters gives 10.
    Put(out, UINT32((variable.name.size() + 1) * sizeof(char16_t)));
    Put(out, UINT32(variable.data.size()));
    const auto *name = reinterpret_cast<const std::uint8_t *>(variable.name.c_str());
    out.insert(out.end(), name, name + (variable.name.size() + 1) * sizeof(char16_t));
    out.insert(out.end(), variable.data.begin(), variable.data.end());
  }
  // The checksum is computed before Put appends it, so it does not cover itself.
  Put(out, Crc32(out.data(), out.size()));
  return out;
}

std::optional<std::vector<Variables::Variable>> VariableFile::Decode(const std::vector<std::uint8_t> &bytes,
                                                                     std::string *problem) {
  auto fail = [&](const char *why) {
    *problem = why;
    return std::nullopt;
  };
  // The smallest file is 16 bytes: the 8 of the magic, the count and the checksum. This also lets
  // the two Takes of the header below go unchecked.
  if (bytes.size() < sizeof kMagic + 2 * sizeof(UINT32) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return fail("it does not start like a variables file");
  }
  const std::size_t end = bytes.size() - sizeof(UINT32);
  UINT32 crc;
  std::memcpy(&crc, bytes.data() + end, sizeof crc);
  if (crc != Crc32(bytes.data(), end)) {
    return fail("its checksum does not match");
  }
  Reader reader(bytes, end);
  char magic[sizeof kMagic];
  UINT32 count = 0;
  reader.Take(magic, sizeof magic);
  reader.Take(&count, sizeof count);
  std::vector<Variables::Variable> variables;
  std::size_t storeUse = 0;
  for (UINT32 i = 0; i < count; ++i) {
    Variables::Variable variable{};
    UINT32 nameSize = 0;
    UINT32 dataSize = 0;
    if (!reader.Take(&variable.guid, sizeof variable.guid) ||
        !reader.Take(&variable.attributes, sizeof variable.attributes) || !reader.Take(&nameSize, sizeof nameSize) ||
        !reader.Take(&dataSize, sizeof dataSize)) {
      return fail("a record is cut short");
    }
    // A name needs at least one character and its NUL, 4 bytes. The limit is checked before the
    // buffers are sized, so a wrong size cannot ask for a huge allocation.
    if (nameSize < 2 * sizeof(char16_t) || nameSize % sizeof(char16_t) != 0 ||
        std::size_t(nameSize) + dataSize > Variables::kMaxVariableSize) {
      return fail("a record has an impossible size");
    }
    std::u16string name(nameSize / sizeof(char16_t), u'\0');
    variable.data.resize(dataSize);
    if (!reader.Take(name.data(), nameSize) || !reader.Take(variable.data.data(), dataSize)) {
      return fail("a record is cut short");
    }
    // The first NUL must be the last character; one in the middle would hide the rest of the name
    // from callers.
    if (name.back() != u'\0' || name.find(u'\0') != name.size() - 1) {
      return fail("a name is not one NUL-terminated text");
    }
    // The store never holds more than this, and a machine started on a fuller one has no room left to boot.
    storeUse += std::size_t(nameSize) + dataSize;
    if (storeUse > Variables::kStoreSize) {
      return fail("its variables do not fit the non-volatile store");
    }
    name.pop_back();
    variable.name = std::move(name);
    if ((variable.attributes & EFI_VARIABLE_NON_VOLATILE) == 0) {
      return fail("a record is not non-volatile");
    }
    // Find stops at the first match, so a second record of the same name and GUID could never be
    // reached.
    for (const auto &other : variables) {
      if (other.name == variable.name && SameGuid(other.guid, variable.guid)) {
        return fail("a variable appears twice");
      }
    }
    variables.push_back(std::move(variable));
  }
  if (!reader.AtEnd()) {
    return fail("bytes follow the last record");
  }
  return variables;
}

}  // namespace hostfw
