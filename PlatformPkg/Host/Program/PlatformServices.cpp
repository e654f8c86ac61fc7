#include "PlatformServices.h"

#include <AcpiTableService.h>
#include <DecompressService.h>
#include <Guid/PcdDataBase.h>
#include <FormBrowserService.h>
#include <HiiServices.h>
#include <SmbiosService.h>
#include <UnicodeCollationService.h>

#include "Core/DevicePath.h"
#include "Core/HostFile.h"
#include "Core/StatusName.h"
#include "Core/Text.h"
#include "PcdImages.h"
#include "PcdstoreConfig.h"

namespace hostfw {
namespace {

constexpr char kPlatformLanguage[] = "en-US";
// The volume that holds the configuration database service's firmware file.
constexpr EFI_GUID kPlatformVolume = {0x3c1d6a52, 0x92e4, 0x4b0f, {0xa7, 0x18, 0x5e, 0x60, 0x2b, 0xd4, 0x11, 0x8c}};
// The volume that holds the boot menu application, and the menu's file in it.
constexpr EFI_GUID kMenuVolume = {0x5a0f2c61, 0x0d7e, 0x4c8b, {0x93, 0x2a, 0x61, 0x4e, 0x07, 0xb5, 0xc2, 0x19}};
constexpr EFI_GUID kMenuFile = {0x462caa21, 0x7614, 0x4503, {0x83, 0x6e, 0x8a, 0xb6, 0xf4, 0x66, 0x23, 0x31}};
constexpr EFI_SECTION_TYPE kSectionPe32 = 0x10;
constexpr UINT32 kLanguageAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A firmware names its languages at boot; a choice kept in the variables file from an earlier run stays.
EFI_STATUS DefaultPlatformLanguage(Machine &machine, const char16_t *name, const char *value) {
  EFI_RUNTIME_SERVICES *rt = machine.SystemTable()->RuntimeServices;
  UINTN size = 0;
  const EFI_STATUS status =
      rt->GetVariable(const_cast<CHAR16 *>(name), &gEfiGlobalVariableGuid, nullptr, &size, nullptr);
  if (status != EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  return rt->SetVariable(const_cast<CHAR16 *>(name), &gEfiGlobalVariableGuid, kLanguageAttributes,
                         std::char_traits<char>::length(value) + 1, const_cast<char *>(value));
}

// The form browser is part of the firmware whenever its display engine is among the drivers.
bool WantsFormBrowser(const CommandLine &line) {
  for (const std::string &driver : line.drivers) {
    const std::string name = driver.substr(driver.find_last_of('/') + 1);
    if (name == "Formvista.efi") {
      return true;
    }
  }
  return false;
}

bool Installed(EFI_STATUS status, const std::string &what, std::string *error) {
  if (EFI_ERROR(status)) {
    *error = "cannot install " + what + ": " + StatusName(status);
    return false;
  }
  return true;
}

std::optional<std::string> ReadText(const std::string &path) {
  const auto bytes = ReadHostFile(path);
  if (!bytes) {
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

// The network service drivers, in the order they start (the later ones use the earlier ones' protocols), and
// the SCSI drivers that make disks of the LUNs an iSCSI initiator reaches through them.
constexpr const char *kNetworkServices[] = {"Dpc.efi",   "ManagedNetwork.efi", "Arp.efi",
                                            "Dhcp4.efi", "ScsiBus.efi",        "ScsiDisk.efi"};

}  // namespace

std::unique_ptr<PlatformServices> PlatformServices::Install(Machine &machine, const CommandLine &line,
                                                            std::string *error) {
  EFI_HANDLE hii = nullptr;
  EFI_HANDLE collation = nullptr;
  // The decoder shares the collation's handle: both are services of the firmware itself, and the handle
  // numbers of what the machine adds later stay as they were.
  if (!Installed(HiiServicesInstall(machine.SystemTable(), &hii), "the HII services", error) ||
      !Installed(UnicodeCollationInstall(machine.BootServices(), &collation), "the Unicode collation", error) ||
      !Installed(DecompressInstall(machine.BootServices(), &collation), "the decompress protocol", error) ||
      !Installed(DefaultPlatformLanguage(machine, u"PlatformLangCodes", kPlatformLanguage), "the platform languages",
                 error) ||
      !Installed(DefaultPlatformLanguage(machine, u"PlatformLang", kPlatformLanguage), "the platform language",
                 error)) {
    return nullptr;
  }
  EFI_HANDLE browser = nullptr;
  if (WantsFormBrowser(line) &&
      !Installed(FormBrowserInstall(machine.SystemTable(), &browser), "the form browser", error)) {
    return nullptr;
  }
  auto services = std::unique_ptr<PlatformServices>(new PlatformServices);
  services->serviceHandle_ = collation;
  services->variableLock_ = std::make_unique<firmware::VariableLock>(machine);
  std::vector<const char *> drivers;
  if (!line.devices.nics.empty()) {
    drivers.assign(std::begin(kNetworkServices), std::end(kNetworkServices));
  }
  // A firmware's terminal makes its serial port a console the boot menu can choose.
  if (line.boot && line.devices.serialPort) {
    drivers.push_back("Terminal.efi");
  }
  for (const char *name : drivers) {
    const std::string path = std::string(VYX_SERVICE_DRIVERS_DIR) + "/" + name;
    std::optional<std::vector<std::uint8_t>> bytes = ReadHostFile(path);
    if (!bytes) {
      *error = "cannot read the service driver " + path;
      return nullptr;
    }
    services->serviceImages_.push_back({name, std::move(*bytes)});
  }
  // A machine that boots as firmware does serves its SMBIOS records through the protocol, as its boot menu
  // expects; it finds the table when it is first asked, after the devices published it.
  EFI_HANDLE smbios = nullptr;
  if (line.boot && !Installed(SmbiosProtocolInstall(machine.SystemTable(), &smbios), "the SMBIOS protocol", error)) {
    return nullptr;
  }
  if (!line.menuImage.empty()) {
    const std::optional<std::string> menu = ReadText(line.menuImage);
    if (!menu) {
      *error = "cannot read " + line.menuImage;
      return nullptr;
    }
    services->menuVolume_ = std::make_unique<firmware::FirmwareVolume>(machine, kMenuVolume);
    services->menuVolume_->AddSection(kMenuFile, kSectionPe32, std::vector<std::uint8_t>(menu->begin(), menu->end()));
  }
  if (line.pcdstoreImage.empty()) {
    return services;
  }

  const std::optional<std::string> description = ReadText(line.pcdstoreDescription);
  const std::optional<std::string> image = ReadText(line.pcdstoreImage);
  if (!description || !image) {
    *error = "cannot read " + (description ? line.pcdstoreImage : line.pcdstoreDescription);
    return nullptr;
  }
  pcdgen::Images built;
  try {
    built = pcdgen::BuildImages(pcdgen::ParseDescription(*description));
  } catch (const pcdgen::DescriptionError &problem) {
    *error = line.pcdstoreDescription + ": " + problem.what();
    return nullptr;
  }
  if (!machine.AddGuidHob(gPcdDataBaseHobGuid, built.PeiDatabase.data(), built.PeiDatabase.size()) ||
      !machine.AddGuidHob(gPcdDataBaseHobGuid, built.PeiImage.data(), built.PeiImage.size())) {
    *error = line.pcdstoreDescription + ": the earlier phase's database is too large for a HOB";
    return nullptr;
  }
  services->volume_ = std::make_unique<firmware::FirmwareVolume>(machine, kPlatformVolume);
  services->volume_->AddSection(gPcdstoreFileGuid, EFI_SECTION_RAW, std::move(built.DxeImage));
  services->pcdstoreImage_.assign(image->begin(), image->end());
  return services;
}

EFI_STATUS PlatformServices::InstallAcpiTableProtocol(Machine &machine) {
  const EFI_STATUS status = AcpiTableProtocolInstall(machine.SystemTable(), &serviceHandle_);
  return status == EFI_NOT_FOUND ? EFI_SUCCESS : status;
}

EFI_STATUS PlatformServices::StartPcdstore(Machine &machine) {
  if (!volume_) {
    return EFI_SUCCESS;
  }
  std::vector<std::uint8_t> path = volume_->FilePath(gPcdstoreFileGuid);
  EFI_BOOT_SERVICES *bs = machine.BootServices();
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status =
      bs->LoadImage(FALSE, machine.FirmwareImage(), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()),
                    pcdstoreImage_.data(), pcdstoreImage_.size(), &handle);
  return EFI_ERROR(status) ? status : bs->StartImage(handle, nullptr, nullptr);
}

}  // namespace hostfw

namespace hostfw {

EFI_STATUS PlatformServices::StartServiceDrivers(Machine &machine, std::string *failed) {
  EFI_BOOT_SERVICES *bs = machine.BootServices();
  for (ServiceImage &image : serviceImages_) {
    std::vector<std::uint8_t> path = FilePathDevicePath(u"\\" + Ucs2(image.name));
    EFI_HANDLE handle = nullptr;
    EFI_STATUS status =
        bs->LoadImage(FALSE, machine.FirmwareImage(), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()),
                      image.bytes.data(), image.bytes.size(), &handle);
    if (!EFI_ERROR(status)) {
      status = bs->StartImage(handle, nullptr, nullptr);
    }
    if (EFI_ERROR(status)) {
      *failed = image.name;
      return status;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace hostfw
