/*
 * Measures, builds and joins device paths, which are runs of nodes that each carry their own
 * length. One bounded walk yields both kinds of size, and the functions that copy or read a
 * caller's path run it first, so they step only over nodes it has accepted. The builders return
 * byte vectors that own their copy and finish with an end-of-path node.
 */
#include "Core/DevicePath.h"

#include <cstring>

namespace hostfw {
namespace {

constexpr std::size_t kMaxPath = 1u << 20;
constexpr std::size_t kHeader = sizeof(EFI_DEVICE_PATH_PROTOCOL);

const EFI_DEVICE_PATH_PROTOCOL kEnd = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};

// Walks to the first end node (`entire` false) or the end-of-path node; nothing when malformed.
std::optional<std::size_t> Walk(const EFI_DEVICE_PATH_PROTOCOL *path, bool entire) {
  if (path == nullptr) {
    return std::nullopt;
  }
  std::size_t size = 0;
  for (const auto *node = path;; node = NextNode(node)) {
    // With `entire` false, the end node of one instance also stops the walk and is not counted.
    // With `entire` true, such a node is stepped over by its length like any other, and the final
    // header is added to the size.
    if (node->Type == END_DEVICE_PATH_TYPE && (!entire || node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
      return entire ? size + kHeader : size;
    }
    const std::size_t length = NodeLength(node);
    // A length of 0 would keep the walk on the same node for ever, and the limit of 1 MiB stops a
    // path that has no end node.
    if (length < kHeader || size + length > kMaxPath) {
      return std::nullopt;
    }
    size += length;
  }
}

}  // namespace

std::size_t NodeLength(const EFI_DEVICE_PATH_PROTOCOL *node) {
  // The low byte comes first: {0x2C, 0x01} gives 0x012C, which is 300.
  return std::size_t(node->Length[0]) | (std::size_t(node->Length[1]) << 8);
}

bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

const EFI_DEVICE_PATH_PROTOCOL *NextNode(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const std::uint8_t *>(node) +
                                                            NodeLength(node));
}

std::optional<std::size_t> DevicePathPrefixSize(const EFI_DEVICE_PATH_PROTOCOL *path) {
  return Walk(path, false);
}

std::optional<std::size_t> DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *path) {
  return Walk(path, true);
}

std::vector<std::uint8_t> FilePathDevicePath(const std::u16string &name) {
  // The node includes the terminating null: "ab" takes 4 + 3 * 2 = 10 bytes, and 14 with the end
  // node.
  const std::size_t length = kHeader + (name.size() + 1) * sizeof(char16_t);
  std::vector<std::uint8_t> path(length + kHeader);
  path[0] = MEDIA_DEVICE_PATH;
  path[1] = MEDIA_FILEPATH_DP;
  path[2] = std::uint8_t(length);
  path[3] = std::uint8_t(length >> 8);
  std::memcpy(path.data() + kHeader, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  std::memcpy(path.data() + length, &kEnd, kHeader);
  return path;
}

std::vector<std::uint8_t> AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL *first,
                                           const EFI_DEVICE_PATH_PROTOCOL *second) {
  // A null or malformed first path adds nothing, because the fallback of one header minus one
  // header is 0.
  const std::size_t firstSize = first == nullptr ? 0 : DevicePathSize(first).value_or(kHeader) - kHeader;
  if (second == nullptr) {
    second = &kEnd;
  }
  // Zero marks a malformed second path, which is replaced by a bare end node. A valid path has at
  // least one header, so its size is never 0.
  const std::size_t secondSize = DevicePathSize(second).value_or(0);
  std::vector<std::uint8_t> path(firstSize + (secondSize == 0 ? kHeader : secondSize));
  if (firstSize != 0) {
    std::memcpy(path.data(), first, firstSize);
  }
  std::memcpy(path.data() + firstSize, secondSize == 0 ? &kEnd : second, secondSize == 0 ? kHeader : secondSize);
  return path;
}

std::optional<std::u16string> FilePathText(const EFI_DEVICE_PATH_PROTOCOL *path) {
  if (!DevicePathSize(path)) {
    return std::nullopt;
  }
  std::u16string text;
  // A path that is only an end node gives an empty string, not a failure.
  for (const auto *node = path; !IsEndNode(node); node = NextNode(node)) {
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP) {
      return std::nullopt;
    }
    const std::size_t chars = (NodeLength(node) - kHeader) / sizeof(char16_t);
    std::u16string part(chars, u'\0');
    std::memcpy(part.data(), reinterpret_cast<const std::uint8_t *>(node) + kHeader, chars * sizeof(char16_t));
    // The node may hold a terminator and padding after it, so the text is cut at the first null.
    part.resize(std::char_traits<char16_t>::length(part.c_str()));
    if (!text.empty() && text.back() != u'\\' && (part.empty() || part.front() != u'\\')) {
      text += u'\\';
    }
    text += part;
  }
  return text;
}

}  // namespace hostfw
