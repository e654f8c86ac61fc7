/*
 * Assembles a binary device path by appending nodes to one byte vector. Fixed-size nodes go
 * through append, which fills in the header and copies the structure; filePath lays out its own
 * bytes because its length depends on the name. Every node method returns the builder so that
 * calls can be chained in path order, and end() yields the finished path.
 */
#include "Devices/DevicePaths/DevicePathBuilder.h"

#include <cstring>

namespace hostfw::devicepaths {

namespace {

// The length counts the header too and is stored low byte first: 42 becomes 0x2A, 0x00. It must
// fit in 16 bits, as higher bits are dropped.
EFI_DEVICE_PATH_PROTOCOL Header(UINT8 type, UINT8 subType, size_t length) {
  return EFI_DEVICE_PATH_PROTOCOL{type, subType, {UINT8(length & 0xFF), UINT8(length >> 8)}};
}

}  // namespace

template <typename Node>
DevicePathBuilder &DevicePathBuilder::append(Node node, UINT8 type, UINT8 subType) {
  // Callers leave the header empty; it is set here so that the length always matches the node's
  // type.
  node.Header = Header(type, subType, sizeof node);
  size_t offset = bytes_.size();
  bytes_.resize(offset + sizeof node);
  // Nodes follow each other without padding, so one may begin at an unaligned offset; copying
  // bytes avoids a structure access there.
  std::memcpy(bytes_.data() + offset, &node, sizeof node);
  return *this;
}

DevicePathBuilder &DevicePathBuilder::pciRoot(UINT32 uid) {
  return acpi(EISA_PNP_ID(0x0A03), uid);
}

DevicePathBuilder &DevicePathBuilder::pci(UINT8 device, UINT8 function) {
  // The node stores the function before the device, the opposite of the parameter order.
  return append(PCI_DEVICE_PATH{{}, function, device}, HARDWARE_DEVICE_PATH, HW_PCI_DP);
}

DevicePathBuilder &DevicePathBuilder::acpi(UINT32 hid, UINT32 uid) {
  return append(ACPI_HID_DEVICE_PATH{{}, hid, uid}, ACPI_DEVICE_PATH, ACPI_DP);
}

DevicePathBuilder &DevicePathBuilder::uart(UINT64 baudRate, UINT8 dataBits, UINT8 parity, UINT8 stopBits) {
  return append(UART_DEVICE_PATH{{}, 0, baudRate, dataBits, parity, stopBits}, MESSAGING_DEVICE_PATH, MSG_UART_DP);
}

DevicePathBuilder &DevicePathBuilder::firmwareVolume(const EFI_GUID &volume) {
  return append(MEDIA_FW_VOL_DEVICE_PATH{{}, volume}, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP);
}

DevicePathBuilder &DevicePathBuilder::firmwareFile(const EFI_GUID &file) {
  return append(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH{{}, file}, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP);
}

DevicePathBuilder &DevicePathBuilder::mac(const uint8_t (&address)[6], UINT8 ifType) {
  // The address field is longer than six bytes; zeroing the node first keeps the rest of it
  // defined.
  MAC_ADDR_DEVICE_PATH node{};
  std::memcpy(node.MacAddress.Addr, address, sizeof address);
  node.IfType = ifType;
  return append(node, MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP);
}

DevicePathBuilder &DevicePathBuilder::vendor(UINT8 type, UINT8 subType, const EFI_GUID &guid) {
  return append(VENDOR_DEVICE_PATH{{}, guid}, type, subType);
}

DevicePathBuilder &DevicePathBuilder::hardDrive(UINT32 partitionNumber, UINT64 start, UINT64 size,
                                                UINT32 mbrSignature) {
  HARDDRIVE_DEVICE_PATH node{};
  node.PartitionNumber = partitionNumber;
  node.PartitionStart = start;
  node.PartitionSize = size;
  // The signature field has 16 bytes. An MBR signature fills the first four, and the others stay
  // zero from the initialiser.
  std::memcpy(node.Signature, &mbrSignature, sizeof mbrSignature);
  node.MBRType = MBR_TYPE_PCAT;
  node.SignatureType = SIGNATURE_TYPE_MBR;
  return append(node, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
}

DevicePathBuilder &DevicePathBuilder::filePath(std::u16string_view name) {
  // The extra character is the terminator, which the zero-filling resize supplies. A three-letter
  // name takes 4 + 4 * 2 = 12 bytes.
  size_t length = SIZE_OF_FILEPATH_DEVICE_PATH + (name.size() + 1) * sizeof(char16_t);
  EFI_DEVICE_PATH_PROTOCOL header = Header(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, length);
  size_t offset = bytes_.size();
  bytes_.resize(offset + length, 0);
  std::memcpy(bytes_.data() + offset, &header, sizeof header);
  std::memcpy(bytes_.data() + offset + sizeof header, name.data(), name.size() * sizeof(char16_t));
  return *this;
}

std::vector<uint8_t> DevicePathBuilder::end() const {
  // Working on a copy leaves the builder without an end node, so it can be extended and ended
  // again. An empty builder yields the end node alone.
  std::vector<uint8_t> path = bytes_;
  EFI_DEVICE_PATH_PROTOCOL node = Header(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, sizeof node);
  const auto *raw = reinterpret_cast<const uint8_t *>(&node);
  path.insert(path.end(), raw, raw + sizeof node);
  return path;
}

}  // namespace hostfw::devicepaths
