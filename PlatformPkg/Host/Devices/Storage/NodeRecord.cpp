/*
 * Keeps a node's FAT attributes and creation time, and the volume's label, in extended attributes
 * on the host. Reading and writing a node record share one 17-byte layout and choose the node
 * alike: the descriptor itself for an empty leaf, otherwise a path through /proc. The label is
 * UTF-8 without a terminator.
 */
#include "Devices/Storage/NodeRecord.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "Devices/Storage/FatNames.h"
#include "Devices/Storage/HostFd.h"
#include "Core/Utf8.h"

namespace hostfw::storage {

namespace {

constexpr char kRecordName[] = "user.hostfw.fat";
constexpr char kLabelName[] = "user.hostfw.label";
// The attribute byte, then the creation time as 64-bit seconds and nanoseconds.
constexpr size_t kRecordSize = 1 + 2 * sizeof(int64_t);

// A path to the node through the descriptor of its directory, so that no link on the way is followed.
std::string LinkPath(int parent, const std::string &leaf) {
  return "/proc/self/fd/" + std::to_string(parent) + "/" + leaf;
}

}  // namespace

std::optional<NodeRecord> ReadNodeRecord(int parent, const std::string &leaf) {
  unsigned char bytes[kRecordSize];
  // The lgetxattr form reads from a symbolic link itself instead of following it, so the leaf is
  // not followed either.
  ssize_t length = leaf.empty() ? fgetxattr(parent, kRecordName, bytes, sizeof bytes)
                                : lgetxattr(LinkPath(parent, leaf).c_str(), kRecordName, bytes, sizeof bytes);
  // A value longer than the buffer fails with ERANGE and a shorter one returns its own length, so
  // both end here along with a missing record.
  if (length != ssize_t(kRecordSize)) {
    return std::nullopt;  // none, or not ours: the defaults hold
  }
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  std::memcpy(&seconds, bytes + 1, sizeof seconds);
  std::memcpy(&nanoseconds, bytes + 1 + sizeof seconds, sizeof nanoseconds);
  // A timespec needs nanoseconds from 0 to 999999999; a record outside that range is treated as
  // absent.
  if (nanoseconds < 0 || nanoseconds >= 1000000000) {
    return std::nullopt;
  }
  return NodeRecord{bytes[0], timespec{time_t(seconds), long(nanoseconds)}};
}

EFI_STATUS WriteNodeRecord(int parent, const std::string &leaf, const NodeRecord &record) {
  unsigned char bytes[kRecordSize];
  bytes[0] = record.attributes;
  int64_t seconds = record.created.tv_sec;
  int64_t nanoseconds = record.created.tv_nsec;
  std::memcpy(bytes + 1, &seconds, sizeof seconds);
  std::memcpy(bytes + 1 + sizeof seconds, &nanoseconds, sizeof nanoseconds);
  int result = leaf.empty() ? fsetxattr(parent, kRecordName, bytes, sizeof bytes, 0)
                            : lsetxattr(LinkPath(parent, leaf).c_str(), kRecordName, bytes, sizeof bytes, 0);
  return result == 0 ? EFI_SUCCESS : StatusFromErrno(errno);
}

EFI_STATUS ReadVolumeLabel(int root, std::u16string &label) {
  // One UTF-16 unit takes at most three bytes in UTF-8, so this holds the longest label.
  char bytes[4 * kLongestFatLabel];
  ssize_t length = fgetxattr(root, kLabelName, bytes, sizeof bytes);
  label.clear();
  if (length < 0) {
    // No label set, or a host file system without extended attributes, reads as an empty label and
    // not as an error.
    return errno == ENODATA || errno == ENOTSUP ? EFI_SUCCESS : StatusFromErrno(errno);
  }
  auto text = text::FromUtf8(std::string_view(bytes, size_t(length)));
  // Text that does not decode or is too long also leaves the label empty, with success.
  if (text && text->size() <= kLongestFatLabel) {
    label = *text;
  }
  return EFI_SUCCESS;
}

EFI_STATUS WriteVolumeLabel(int root, const std::u16string &label) {
  if (label.empty()) {
    // Removing a label that is not there counts as done.
    return fremovexattr(root, kLabelName) == 0 || errno == ENODATA ? EFI_SUCCESS : StatusFromErrno(errno);
  }
  std::string bytes = text::ToUtf8(label);
  return fsetxattr(root, kLabelName, bytes.data(), bytes.size(), 0) == 0 ? EFI_SUCCESS : StatusFromErrno(errno);
}

}  // namespace hostfw::storage
