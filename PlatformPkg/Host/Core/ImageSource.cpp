/*
 * Turns a device path into the bytes of an image. A simple file system on the path is tried first,
 * then the load-file protocols, and the first one found decides the result: if its read fails,
 * that error is returned and no other source is tried. Both readers learn the size before they
 * allocate, refuse anything above the limit, and trim the buffer to what was delivered.
 */
#include "Core/ImageSource.h"

#include "Core/DevicePath.h"

#include <Guid/FileInfo.h>
#include <Protocol/LoadFile.h>
#include <Protocol/SimpleFileSystem.h>

namespace hostfw {
namespace {

// Images above this size are refused rather than read: no image of ours comes near it.
constexpr UINT64 kMaxImage = 256ull << 20;

// Closes a file on every way out of a function. Open files are closed in reverse order of
// declaration, so a file goes before the root it was opened from.
class FileCloser {
 public:
  explicit FileCloser(EFI_FILE_PROTOCOL *file) : file_(file) {}
  ~FileCloser() {
    if (file_ != nullptr) {
      file_->Close(file_);
    }
  }
  FileCloser(const FileCloser &) = delete;
  FileCloser &operator=(const FileCloser &) = delete;

 private:
  EFI_FILE_PROTOCOL *file_;
};

EFI_STATUS ReadFromFileSystem(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fileSystem, const EFI_DEVICE_PATH_PROTOCOL *remaining,
                              std::vector<std::uint8_t> *bytes) {
  // The nodes after the device spell the file name; a path that ends at the device names no file
  // and gives EFI_NOT_FOUND.
  const std::optional<std::u16string> name = FilePathText(remaining);
  if (!name || name->empty()) {
    return EFI_NOT_FOUND;
  }
  EFI_FILE_PROTOCOL *root = nullptr;
  EFI_STATUS status = fileSystem->OpenVolume(fileSystem, &root);
  if (EFI_ERROR(status)) {
    return status;
  }
  FileCloser closeRoot(root);
  EFI_FILE_PROTOCOL *file = nullptr;
  // Open takes a non-const string, so it gets a copy.
  std::u16string path = *name;
  status = root->Open(root, &file, path.data(), EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) {
    return status;
  }
  FileCloser closeFile(file);
  // The information ends in a file name of variable length. The 512 spare bytes serve ordinary
  // names; for a longer one GetInfo puts the needed size in size, and the second call uses it.
  std::vector<std::uint8_t> info(SIZE_OF_EFI_FILE_INFO + 512);
  UINTN size = info.size();
  status = file->GetInfo(file, &gEfiFileInfoGuid, &size, info.data());
  if (status == EFI_BUFFER_TOO_SMALL) {
    info.resize(size);
    status = file->GetInfo(file, &gEfiFileInfoGuid, &size, info.data());
  }
  if (EFI_ERROR(status)) {
    return status;
  }
  const auto *fileInfo = reinterpret_cast<const EFI_FILE_INFO *>(info.data());
  if ((fileInfo->Attribute & EFI_FILE_DIRECTORY) != 0) {
    return EFI_NOT_FOUND;
  }
  // Checked before the resize, so a huge reported size never becomes an allocation. A file of
  // exactly 256 MiB still passes.
  if (fileInfo->FileSize > kMaxImage) {
    return EFI_LOAD_ERROR;
  }
  bytes->resize(fileInfo->FileSize);
  UINTN read = bytes->size();
  status = file->Read(file, &read, bytes->data());
  if (EFI_ERROR(status)) {
    return status;
  }
  // Read may deliver less than the reported file size; the tail it did not fill must not count as
  // image bytes.
  bytes->resize(read);
  return EFI_SUCCESS;
}

EFI_STATUS ReadFromLoadFile(EFI_LOAD_FILE_PROTOCOL *loadFile, const EFI_DEVICE_PATH_PROTOCOL *remaining,
                            BOOLEAN bootPolicy, std::vector<std::uint8_t> *bytes) {
  auto *path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(remaining);
  UINTN size = 0;
  // Asks for the size with no buffer, so EFI_BUFFER_TOO_SMALL is the one useful answer. A success
  // here has delivered no bytes and is turned into EFI_LOAD_ERROR.
  EFI_STATUS status = loadFile->LoadFile(loadFile, path, bootPolicy, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(status) ? status : EFI_LOAD_ERROR;
  }
  if (size > kMaxImage) {
    return EFI_LOAD_ERROR;
  }
  bytes->resize(size);
  status = loadFile->LoadFile(loadFile, path, bootPolicy, &size, bytes->data());
  if (!EFI_ERROR(status)) {
    // The second call may report another size. If the first said 8192 and this one says 6000, 6000
    // bytes remain; a larger figure is held to the 8192 that were allocated.
    bytes->resize(std::min<std::size_t>(size, bytes->size()));
  }
  return status;
}

}  // namespace

// On a match, out->device and out->remaining are set even if the read then fails. The remaining
// pointer leads into the caller's path, so it is valid only as long as that path.
EFI_STATUS ReadImageFromDevice(ProtocolDatabase &protocols, BOOLEAN bootPolicy, const EFI_DEVICE_PATH_PROTOCOL *path,
                               ImageBytes *out) {
  auto *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(path);
  EFI_HANDLE device = nullptr;
  if (protocols.LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &remaining, &device) == EFI_SUCCESS) {
    out->device = device;
    out->remaining = remaining;
    return ReadFromFileSystem(
        static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(protocols.InterfaceOf(device, gEfiSimpleFileSystemProtocolGuid)),
        remaining, &out->bytes);
  }
  // The second load-file form serves only requests that are not boot selections.
  const EFI_GUID *forms[] = {bootPolicy ? nullptr : &gEfiLoadFile2ProtocolGuid, &gEfiLoadFileProtocolGuid};
  for (const EFI_GUID *form : forms) {
    // LocateDevicePath moves the pointer past the nodes it matched, so each search starts again
    // from the full path.
    remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(path);
    if (form != nullptr && protocols.LocateDevicePath(form, &remaining, &device) == EFI_SUCCESS) {
      out->device = device;
      out->remaining = remaining;
      return ReadFromLoadFile(static_cast<EFI_LOAD_FILE_PROTOCOL *>(protocols.InterfaceOf(device, *form)), remaining,
                              form == &gEfiLoadFile2ProtocolGuid ? FALSE : bootPolicy, &out->bytes);
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace hostfw
