// A machine with the test images' bytes at hand, and loading with load options.
#pragma once

#include "../Core/MachineTest.h"
#include "Core/DevicePath.h"
#include "TestProtocols.h"

#include <Protocol/LoadedImage.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace hostfw::test {

// A file that cannot be opened gives an empty vector and no error here; the failure shows when the
// bytes are loaded.
inline std::vector<UINT8> ReadImage(const char *name) {
  std::ifstream in(std::filesystem::path(VYX_TEST_IMAGE_DIR) / name, std::ios::binary);
  return std::vector<UINT8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImageTest : public MachineTest {
 protected:
  ImageTest() {
    EFI_HANDLE handle = nullptr;
    // Lets a nested probe locate its own bytes. The members are initialised before this body runs,
    // so the source is already filled. EXPECT is used because ASSERT returns from the function,
    // which a constructor does not allow.
    EXPECT_EQ(bs->InstallProtocolInterface(&handle, &gProbeImageSourceGuid, EFI_NATIVE_INTERFACE, &source),
              EFI_SUCCESS);
  }

  // Loads an image from its bytes with a file path, and gives it load options.
  EFI_STATUS Load(std::vector<UINT8> &bytes, const std::u16string &options, EFI_HANDLE *image) {
    std::vector<UINT8> path = FilePathDevicePath(u"\\image.efi");
    const EFI_STATUS status =
        bs->LoadImage(FALSE, machine.FirmwareImage(), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()),
                      bytes.data(), bytes.size(), image);
    if (!EFI_ERROR(status)) {
      EFI_LOADED_IMAGE_PROTOCOL *loaded = LoadedImage(*image);
      const std::u16string &kept = options_.emplace_back(options);
      loaded->LoadOptions = const_cast<char16_t *>(kept.c_str());
      // The size is in bytes and includes the terminator: "probe globals" has 13 characters and
      // gives 28, and empty options give 2.
      loaded->LoadOptionsSize = UINT32((kept.size() + 1) * sizeof(char16_t));
    }
    return status;
  }

  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage(EFI_HANDLE image) {
    return static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(
        machine.Protocols().InterfaceOf(image, gEfiLoadedImageProtocolGuid));
  }

  // Starts a probe with the options and gives its status.
  EFI_STATUS RunProbe(const std::u16string &options) {
    EFI_HANDLE image = nullptr;
    const EFI_STATUS status = Load(probe, options, &image);
    // A load error comes back the same way as the probe's own status, so the caller cannot tell
    // them apart.
    return EFI_ERROR(status) ? status : bs->StartImage(image, nullptr, nullptr);
  }

  std::vector<UINT8> probe = ReadImage("HostProbe.efi");
  std::vector<UINT8> driver = ReadImage("HostBusDriver.efi");
  // Must stay declared after probe, since members are initialised in order and this points into
  // its bytes.
  PROBE_IMAGE_SOURCE source{probe.data(), probe.size()};

 private:
  // A list keeps its elements in place as it grows, so the LoadOptions pointers of earlier images
  // stay valid until the fixture goes.
  std::list<std::u16string> options_;
};

}  // namespace hostfw::test
