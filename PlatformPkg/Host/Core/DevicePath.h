// Device paths as the machine reads them from callers: every walk is bounded and a node shorter than its
// header ends the walk as malformed, so a bad path is refused instead of read past its end.
#pragma once

#include <Protocol/DevicePath.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostfw {

inline constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;

std::size_t NodeLength(const EFI_DEVICE_PATH_PROTOCOL *node);
bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL *node);
const EFI_DEVICE_PATH_PROTOCOL *NextNode(const EFI_DEVICE_PATH_PROTOCOL *node);

// Bytes before the first end node (of either kind), or nothing when the path is malformed.
std::optional<std::size_t> DevicePathPrefixSize(const EFI_DEVICE_PATH_PROTOCOL *path);
// Bytes of the whole path with its end-of-path node, or nothing when malformed.
std::optional<std::size_t> DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *path);

// A path of one media file-path node and the end node.
std::vector<std::uint8_t> FilePathDevicePath(const std::u16string &name);
// The path of `first` without its end node followed by all of `second` (or an end node when it is null).
std::vector<std::uint8_t> AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL *first,
                                           const EFI_DEVICE_PATH_PROTOCOL *second);
// The file name spelled by a path of media file-path nodes, joined by '\'; nothing for any other node.
std::optional<std::u16string> FilePathText(const EFI_DEVICE_PATH_PROTOCOL *path);

}  // namespace hostfw
