// LoadImage from a device path: through a simple file system under the path, or a load-file protocol.
#include "ImageTest.h"

#include <Guid/FileInfo.h>
#include <Protocol/LoadFile.h>
#include <Protocol/SimpleFileSystem.h>

#include <cstring>

namespace hostfw::test {
namespace {

// A volume that holds one file, enough for LoadImage's reads.
struct OneFileVolume {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL fileSystem{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, OpenVolume};
  EFI_FILE_PROTOCOL root{};
  EFI_FILE_PROTOCOL file{};
  std::u16string name;
  const std::vector<UINT8> *bytes = nullptr;
  // Counts the root and file handles given out and not yet closed. Opening the volume and then the
  // file makes it 2, and two closes bring it back to 0.
  int open = 0;

  // The callbacks are static and ignore the protocol pointer they get, so they find their data
  // here. Only the volume constructed last is served.
  static OneFileVolume *self;

  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *, EFI_FILE_PROTOCOL **root) {
    *root = &self->root;
    ++self->open;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **file, CHAR16 *name, UINT64, UINT64) {
    // The whole name is compared exactly, with case and the leading backslash, so the path has to
    // be opened in one call from the root. A miss leaves the open count alone.
    if (self->name != name) {
      return EFI_NOT_FOUND;
    }
    *file = &self->file;
    ++self->open;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL *) {
    --self->open;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL *, EFI_GUID *, UINTN *size, VOID *buffer) {
    // A buffer that is too small gets the needed size back, so the caller can ask, allocate and
    // ask again. The 2 extra bytes hold the terminator of an empty file name.
    if (*size < SIZE_OF_EFI_FILE_INFO + 2) {
      *size = SIZE_OF_EFI_FILE_INFO + 2;
      return EFI_BUFFER_TOO_SMALL;
    }
    EFI_FILE_INFO info{};
    info.Size = SIZE_OF_EFI_FILE_INFO + 2;
    info.FileSize = self->bytes->size();
    std::memcpy(buffer, &info, SIZE_OF_EFI_FILE_INFO + 2);
    return EFI_SUCCESS;
  }
  // No file position is kept: each read starts at the first byte. That suits a caller that fetches
  // the whole file in one read of the size GetInfo gave.
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL *, UINTN *size, VOID *buffer) {
    *size = std::min<UINTN>(*size, self->bytes->size());
    std::memcpy(buffer, self->bytes->data(), *size);
    return EFI_SUCCESS;
  }

  // Only the address of the content is kept, so the vector must outlive the volume.
  OneFileVolume(std::u16string fileName, const std::vector<UINT8> &content)
      : name(std::move(fileName)), bytes(&content) {
    self = this;
    // Just the calls set here can be made; the other function pointers of both files stay null.
    root.Open = Open;
    root.Close = Close;
    file.Close = Close;
    file.GetInfo = GetInfo;
    file.Read = Read;
  }
};
OneFileVolume *OneFileVolume::self = nullptr;

// A device that hands out the probe through the load-file protocol and remembers the boot policy.
struct BootDevice {
  EFI_LOAD_FILE_PROTOCOL loadFile{LoadFile};
  const std::vector<UINT8> *bytes = nullptr;
  BOOLEAN bootPolicy = FALSE;
  // The test must point this at its device before loading, as there is no constructor that does
  // it.
  static BootDevice *self;

  static EFI_STATUS EFIAPI LoadFile(EFI_LOAD_FILE_PROTOCOL *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN bootPolicy,
                                    UINTN *size, VOID *buffer) {
    // Stored before the size check, so a call that only asks for the size records the policy too.
    self->bootPolicy = bootPolicy;
    // A null or short buffer is answered with the full size, which lets the caller allocate and
    // call again.
    if (buffer == nullptr || *size < self->bytes->size()) {
      *size = self->bytes->size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, self->bytes->data(), self->bytes->size());
    return EFI_SUCCESS;
  }
};
BootDevice *BootDevice::self = nullptr;

// A hardware node with a tag, then (optionally) a file path, then the end.
std::vector<UINT8> DevicePath(UINT8 tag, const std::u16string &file = {}) {
  // The 5, 0 pair is the node length, low byte first: a 4-byte header and the tag. DevicePath(1)
  // is therefore 9 bytes long, this node and a 4-byte end node.
  std::vector<UINT8> node = {HARDWARE_DEVICE_PATH, 0x05, 5, 0, tag};
  std::vector<UINT8> rest = file.empty()
                                ? std::vector<UINT8>{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0}
                                : FilePathDevicePath(file);
  node.insert(node.end(), rest.begin(), rest.end());
  return node;
}

class ImageSourceTest : public ImageTest {
 protected:
  // A null source buffer of size 0 makes LoadImage find the bytes through the device path.
  EFI_STATUS LoadFrom(std::vector<UINT8> &path, BOOLEAN bootPolicy, EFI_HANDLE *image) {
    return bs->LoadImage(bootPolicy, machine.FirmwareImage(), reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()),
                         nullptr, 0, image);
  }
};

TEST_F(ImageSourceTest, ImagesLoadFromAFileSystemUnderTheirPath) {
  OneFileVolume volume(u"\\EFI\\probe.efi", probe);
  std::vector<UINT8> volumePath = DevicePath(1);
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&device, &gEfiDevicePathProtocolGuid, volumePath.data(),
                                                  &gEfiSimpleFileSystemProtocolGuid, &volume.fileSystem, nullptr),
            EFI_SUCCESS);
  // The tag equals that of the installed path, so the volume's handle matches and the file node is
  // what remains to be opened.
  std::vector<UINT8> path = DevicePath(1, u"\\EFI\\probe.efi");
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadFrom(path, TRUE, &image), EFI_SUCCESS);
  EXPECT_EQ(volume.open, 0);  // every file it opened is closed again
  EFI_LOADED_IMAGE_PROTOCOL *loaded = LoadedImage(image);
  EXPECT_EQ(loaded->DeviceHandle, device);
  // The loaded image keeps the part of the path below the device, without the hardware node.
  EXPECT_EQ(FilePathText(loaded->FilePath), std::u16string(u"\\EFI\\probe.efi"));
  EXPECT_EQ(bs->UnloadImage(image), EFI_SUCCESS);

  std::vector<UINT8> missing = DevicePath(1, u"\\EFI\\other.efi");
  EXPECT_EQ(LoadFrom(missing, TRUE, &image), EFI_NOT_FOUND);
  // No handle carries a path with tag 9, so this load fails before a volume is opened, while the
  // one above fails inside the volume.
  std::vector<UINT8> nowhere = DevicePath(9, u"\\EFI\\probe.efi");
  EXPECT_EQ(LoadFrom(nowhere, TRUE, &image), EFI_NOT_FOUND);
  EXPECT_EQ(volume.open, 0);
}

TEST_F(ImageSourceTest, ImagesLoadThroughLoadFileWithTheBootPolicy) {
  BootDevice boot;
  boot.bytes = &probe;
  BootDevice::self = &boot;
  // One path is both installed on the device and passed to the load, so nothing remains after the
  // match and no file is named.
  std::vector<UINT8> devicePath = DevicePath(2);
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&device, &gEfiDevicePathProtocolGuid, devicePath.data(),
                                                  &gEfiLoadFileProtocolGuid, &boot.loadFile, nullptr),
            EFI_SUCCESS);
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(LoadFrom(devicePath, TRUE, &image), EFI_SUCCESS);
  EXPECT_EQ(boot.bootPolicy, TRUE);
  EXPECT_EQ(LoadedImage(image)->DeviceHandle, device);
  // The probe falls through to its last return, and an application that has returned needs no
  // unload.
  EXPECT_EQ(bs->StartImage(image, nullptr, nullptr), EFI_INVALID_PARAMETER);  // no load options: no mode
}

TEST_F(ImageSourceTest, TheSecondLoadFileServesOnlyLoadsThatAreNotBootSelections) {
  BootDevice boot;
  boot.bytes = &probe;
  BootDevice::self = &boot;
  std::vector<UINT8> devicePath = DevicePath(3);
  EFI_HANDLE device = nullptr;
  // Both load-file protocols have the same layout, so the one BootDevice can serve under either
  // GUID.
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&device, &gEfiDevicePathProtocolGuid, devicePath.data(),
                                                  &gEfiLoadFile2ProtocolGuid, &boot.loadFile, nullptr),
            EFI_SUCCESS);
  EFI_HANDLE image = nullptr;
  EXPECT_EQ(LoadFrom(devicePath, TRUE, &image), EFI_NOT_FOUND);
  // Set to the opposite value first, so the FALSE expected below must have been written by the
  // call.
  boot.bootPolicy = TRUE;
  ASSERT_EQ(LoadFrom(devicePath, FALSE, &image), EFI_SUCCESS);
  EXPECT_EQ(boot.bootPolicy, FALSE);
  EXPECT_EQ(bs->UnloadImage(image), EFI_SUCCESS);
}

}  // namespace
}  // namespace hostfw::test
