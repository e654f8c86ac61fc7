/*
 * Makes a network card from each --nic option. Create opens the TAP links and builds the cards,
 * and install then attaches each card to the boot services, has its descriptor watched and
 * publishes its protocols. The cards must outlive their handles, which point to their paths and
 * protocols.
 */
#include "Devices/Setup/NetworkDevices.h"

#include "Devices/DevicePaths/MachinePaths.h"
#include "Devices/Network/TapLink.h"
#include "Protocol/DevicePath.h"

namespace hostfw::devices {

namespace {

// A locally administered address that names the card's place: 02:56:59:58:00:NN.
std::array<uint8_t, 6> DefaultMac(uint32_t index) {
  // Card 0 ends in 10 and card 1 in 11 (hex), so the same option order gives the same addresses in
  // each run.
  return {0x02, 0x56, 0x59, 0x58, 0x00, uint8_t(0x10 + index)};
}

}  // namespace

std::unique_ptr<NetworkDevices> NetworkDevices::Create(const std::vector<NicOption> &nics, std::string &error) {
  auto devices = std::make_unique<NetworkDevices>();
  for (uint32_t index = 0; index < nics.size(); ++index) {
    auto link = network::TapLink::Open(nics[index].tap, error);
    if (!link) {
      return nullptr;
    }
    const std::array<uint8_t, 6> mac = nics[index].mac.value_or(DefaultMac(index));
    uint8_t address[6];
    std::copy(mac.begin(), mac.end(), address);
    Card card;
    card.devicePath = devicepaths::NetworkCardPath(index, address);
    // The descriptor has to be read before the next line, which moves link into the device and
    // leaves it null.
    card.tap = link->descriptor();
    card.device = std::make_unique<network::SimpleNetworkDevice>(std::move(link), mac);
    devices->cards_.push_back(std::move(card));
  }
  return devices;
}

EFI_STATUS NetworkDevices::install(Machine &machine) {
  EFI_BOOT_SERVICES &bs = *machine.BootServices();
  for (Card &card : cards_) {
    EFI_STATUS status = card.device->attach(bs);
    if (EFI_ERROR(status)) {
      return status;
    }
    if (!machine.Wakeups().Watch(card.tap)) {
      return EFI_DEVICE_ERROR;
    }
    // The null handle asks for a new one. The three protocols go on together or not at all, and
    // the last nullptr ends the list.
    EFI_HANDLE handle = nullptr;
    status = bs.InstallMultipleProtocolInterfaces(
        &handle, &gEfiDevicePathProtocolGuid, card.devicePath.data(), &gEfiSimpleNetworkProtocolGuid,
        card.device->protocol(), &gEfiAdapterInformationProtocolGuid, card.device->adapterInformation(), nullptr);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace hostfw::devices
