/*
 * Loads ELF images into the host process and runs them as firmware images. Load checks the bytes,
 * links them through an in-memory file and publishes the image's protocols on a new handle; Start
 * then calls the entry point. Exit throws an exception that the matching Start catches, which
 * unwinds the image's frames. Every removal of a loaded image goes through UnloadAndClose, which
 * withdraws the protocols before the record and code they point to disappear.
 */
#include "Core/Images.h"

#include "Core/DevicePath.h"
#include "Core/ElfImage.h"
#include "Core/ImageSource.h"
#include "Core/Text.h"

#include <Protocol/HiiPackageList.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace hostfw {

struct Images::Image {
  EFI_LOADED_IMAGE_PROTOCOL info{};
  std::vector<std::uint8_t> filePath;     // the loaded image's FilePath
  std::vector<std::uint8_t> devicePath;   // the loaded image device path, when there is one
  std::vector<std::uint8_t> packageList;  // the HII package list the image carries, when it has one
  int memfd = -1;
  void *library = nullptr;
  EFI_IMAGE_ENTRY_POINT entry = nullptr;
  UINT16 subsystem = 0;
  bool started = false;
  bool inEntry = false;  // its entry point is running, so Exit can end it
};

namespace {

// Thrown by Exit and caught by the Start of the image it names.
struct ImageExit {
  EFI_HANDLE image;
  EFI_STATUS status;
  UINTN dataSize;
  CHAR16 *data;
};

// A search request for MeasureObject: base and path identify the object, and size receives the
// result.
struct Extent {
  std::uintptr_t base;
  const char *path;
  std::uint64_t size = 0;
};

// Callback of dl_iterate_phdr: 0 moves on to the next object, 1 stops at the match. The size is
// the highest end of a loadable segment, relative to the base: segments at 0 with 0x1000 bytes and
// at 0x2000 with 0x800 bytes give 0x2800, gap included.
int MeasureObject(struct dl_phdr_info *info, std::size_t, void *data) {
  auto *extent = static_cast<Extent *>(data);
  if (info->dlpi_addr != extent->base || info->dlpi_name == nullptr ||
      std::strcmp(info->dlpi_name, extent->path) != 0) {
    return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD) {
      extent->size = std::max<std::uint64_t>(extent->size, segment.p_vaddr + segment.p_memsz);
    }
  }
  return 1;
}

// Any subsystem other than application or runtime driver gets boot services memory types.
void TypesOf(UINT16 subsystem, EFI_LOADED_IMAGE_PROTOCOL &info) {
  switch (subsystem) {
    case EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION:
      info.ImageCodeType = EfiLoaderCode;
      info.ImageDataType = EfiLoaderData;
      break;
    case EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER:
      info.ImageCodeType = EfiRuntimeServicesCode;
      info.ImageDataType = EfiRuntimeServicesData;
      break;
    default:
      info.ImageCodeType = EfiBootServicesCode;
      info.ImageDataType = EfiBootServicesData;
      break;
  }
}

}  // namespace

Images::Images(ProtocolDatabase &protocols, Memory &memory, Events &events, RunningImages &running,
               EFI_SYSTEM_TABLE *systemTable, std::function<void(const std::string &)> log)
    : protocols_(protocols),
      memory_(memory),
      events_(events),
      running_(running),
      systemTable_(systemTable),
      log_(std::move(log)) {}

// Releases host resources only: no unload handler runs and no protocol is uninstalled.
Images::~Images() {
  for (auto &[handle, image] : images_) {
    if (image->library != nullptr) {
      dlclose(image->library);
    }
    if (image->memfd >= 0) {
      close(image->memfd);
    }
  }
}

std::string Images::NameOf(const EFI_DEVICE_PATH_PROTOCOL *path) const {
  const std::optional<std::u16string> text = path == nullptr ? std::nullopt : FilePathText(path);
  return text ? Utf8(*text) : std::string("an image from a buffer");
}

// On failure the descriptor and library may already be set in image; the caller has to release
// them.
EFI_STATUS Images::Open(const std::vector<std::uint8_t> &bytes, const std::string &name, Image &image) {
  image.memfd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (image.memfd < 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::size_t written = 0;
  // One write may take only part of the bytes, so the loop continues from where the last one
  // stopped.
  while (written < bytes.size()) {
    const ssize_t n = write(image.memfd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      return EFI_OUT_OF_RESOURCES;
    }
    written += std::size_t(n);
  }
  // The loader recognises libraries by path. The descriptor stays open as long as the library, so
  // its number, and with it this path, cannot pass to another image and make dlopen return the
  // earlier one.
  const std::string path = "/proc/self/fd/" + std::to_string(image.memfd);
  // RTLD_NOW makes a missing symbol fail the load instead of a later call; RTLD_LOCAL keeps one
  // image's symbols from resolving another's.
  image.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (image.library == nullptr) {
    log_("LoadImage: " + name + " does not link: " + dlerror());
    return EFI_LOAD_ERROR;
  }
  image.entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(image.library, "_ModuleEntryPoint"));
  if (image.entry == nullptr) {
    log_("LoadImage: " + name + " has no _ModuleEntryPoint");
    return EFI_LOAD_ERROR;
  }
  struct link_map *map = nullptr;
  if (dlinfo(image.library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return EFI_LOAD_ERROR;
  }
  Extent extent{map->l_addr, map->l_name};
  dl_iterate_phdr(MeasureObject, &extent);
  image.info.ImageBase = reinterpret_cast<VOID *>(map->l_addr);
  image.info.ImageSize = extent.size;
  return EFI_SUCCESS;
}

EFI_STATUS Images::Load(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path, VOID *buffer, UINTN size,
                        EFI_HANDLE *handle) {
  // The parent must itself be a loaded image, which its loaded image protocol shows.
  if (handle == nullptr || protocols_.InterfaceOf(parent, gEfiLoadedImageProtocolGuid) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (path != nullptr && !DevicePathSize(path)) {
    return EFI_INVALID_PARAMETER;
  }
  ImageBytes source;
  // A buffer takes precedence over the path, which then only describes where the image came from.
  if (buffer != nullptr) {
    source.bytes.assign(static_cast<const std::uint8_t *>(buffer), static_cast<const std::uint8_t *>(buffer) + size);
  } else if (path == nullptr) {
    return EFI_NOT_FOUND;
  } else {
    const EFI_STATUS status = ReadImageFromDevice(protocols_, bootPolicy, path, &source);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  const std::string name = NameOf(path);
  // The check comes before Open because dlopen already runs the image's initialisers.
  const ImageCheck check = CheckImage(source.bytes);
  if (EFI_ERROR(check.status)) {
    log_("LoadImage: " + name + " is refused: it is " + check.reason);
    return check.status;
  }

  auto image = std::make_unique<Image>();
  image->subsystem = check.subsystem;
  image->packageList = check.packageList;
  const EFI_STATUS opened = Open(source.bytes, name, *image);
  if (EFI_ERROR(opened)) {
    if (image->library != nullptr) {
      dlclose(image->library);
    }
    if (image->memfd >= 0) {
      close(image->memfd);
    }
    return opened;
  }
  // The file path is what follows the device that holds the file.
  EFI_HANDLE device = source.device;
  const EFI_DEVICE_PATH_PROTOCOL *filePath = source.remaining;
  // With a buffer nothing has been searched yet, so the path is split here: the matched device
  // becomes DeviceHandle and the nodes after it become FilePath. Without a match the whole path is
  // the file path.
  if (path != nullptr && buffer != nullptr) {
    auto *remaining = path;
    filePath =
        protocols_.LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &device) == EFI_SUCCESS ? remaining : path;
  }
  if (filePath != nullptr) {
    // Both paths are copied, since the caller's path need not outlive this call.
    image->filePath = AppendDevicePath(nullptr, filePath);
    image->devicePath = AppendDevicePath(nullptr, path);
  }
  EFI_LOADED_IMAGE_PROTOCOL &info = image->info;
  info.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  info.ParentHandle = parent;
  info.SystemTable = systemTable_;
  info.DeviceHandle = device;
  info.FilePath =
      image->filePath.empty() ? nullptr : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(image->filePath.data());
  TypesOf(image->subsystem, info);

  // The null handle makes the first Install create one; the later calls add to it.
  EFI_HANDLE created = nullptr;
  EFI_STATUS status = protocols_.Install(&created, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &info);
  if (!EFI_ERROR(status)) {
    // An image loaded without a path still gets this protocol, with a null interface.
    status = protocols_.Install(&created, &gEfiLoadedImageDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                image->devicePath.empty() ? nullptr : image->devicePath.data());
  }
  if (!EFI_ERROR(status) && !image->packageList.empty()) {
    status =
        protocols_.Install(&created, &gEfiHiiPackageListProtocolGuid, EFI_NATIVE_INTERFACE, image->packageList.data());
  }
  // Stored before the status is examined, because UnloadAndClose finds the record through the map.
  images_.emplace(created, std::move(image));
  if (EFI_ERROR(status)) {
    UnloadAndClose(created);
    return status;
  }
  *handle = created;
  return EFI_SUCCESS;
}

EFI_STATUS Images::Start(EFI_HANDLE handle, UINTN *exitDataSize, CHAR16 **exitData) {
  auto it = images_.find(handle);
  if (it == images_.end() || it->second->started) {
    return EFI_INVALID_PARAMETER;
  }
  // Refers to the heap record, not the map slot, so images loaded or removed by the entry point do
  // not disturb it.
  Image &image = *it->second;
  image.started = true;
  // An ordinary return changes only the status and so carries no exit data; Exit replaces the
  // whole record.
  ImageExit exit{handle, EFI_SUCCESS, 0, nullptr};
  image.inEntry = true;
  const EFI_TPL level = events_.Current();
  try {
    RunningImages::Scope scope(running_, handle);
    exit.status = image.entry(handle, systemTable_);
  } catch (const ImageExit &caught) {
    exit = caught;
  } catch (...) {
    // Some other exception is ending more than this image, so it passes on; the flag is cleared
    // first, and the image stays loaded and started.
    image.inEntry = false;
    throw;
  }
  image.inEntry = false;
  // An image that exits with the level raised leaves it to its starter as the starter had it.
  if (events_.Current() > level) {
    // Restore, unlike DropTo, also runs the notifications that waited for the level to drop.
    events_.Restore(level);
  }
  if (exitDataSize != nullptr) {
    *exitDataSize = exit.dataSize;
  }
  if (exitData != nullptr) {
    *exitData = exit.data;
  } else if (exit.data != nullptr) {
    // Exit data belongs to the starter; when it gave no place for the pointer, the buffer is freed
    // here.
    memory_.FreePool(exit.data);
  }
  // An application always goes when it returns; a driver stays unless it failed.
  if (EFI_ERROR(exit.status) || image.subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    UnloadAndClose(handle);
  }
  return exit.status;
}

EFI_STATUS Images::Exit(EFI_HANDLE handle, EFI_STATUS status, UINTN exitDataSize, CHAR16 *exitData) {
  auto it = images_.find(handle);
  if (it == images_.end()) {
    return EFI_INVALID_PARAMETER;
  }
  if (!it->second->started) {
    // An image that never ran has no frames to unwind, so Exit simply removes it.
    UnloadAndClose(handle);
    return EFI_SUCCESS;
  }
  // Only the innermost running image can exit. If A has started B, Exit for A is refused while B
  // runs, since unwinding to A's Start would skip B's. A call from an unload handler is refused
  // too, because inEntry is false by then.
  if (!it->second->inEntry || running_.Current(nullptr) != handle) {
    return EFI_INVALID_PARAMETER;
  }
  // Start may pass the data to FreePool, so it must be a pool allocation, and it must hold at
  // least one CHAR16.
  if (exitData != nullptr && (exitDataSize < sizeof(CHAR16) || !memory_.IsPool(exitData))) {
    return EFI_INVALID_PARAMETER;
  }
  throw ImageExit{handle, status, exitData == nullptr ? 0 : exitDataSize, exitData};
}

EFI_STATUS Images::Unload(EFI_HANDLE handle) {
  auto it = images_.find(handle);
  if (it == images_.end()) {
    return EFI_INVALID_PARAMETER;
  }
  if (running_.IsRunning(handle)) {
    // Its code is on the stack: closing it now would pull the code from under the caller.
    return EFI_ACCESS_DENIED;
  }
  if (it->second->started) {
    EFI_IMAGE_UNLOAD unload = it->second->info.Unload;
    if (unload == nullptr) {
      return EFI_UNSUPPORTED;
    }
    // Marks the image as running during its handler, so a nested Unload of it is refused. The
    // scope ends with this block, before the code is closed.
    RunningImages::Scope scope(running_, handle);
    const EFI_STATUS status = unload(handle);
    // A handler that fails keeps its image loaded.
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  // Looked up afresh, because the handler ran image code and the earlier iterator may no longer be
  // valid.
  if (images_.count(handle) != 0) {
    UnloadAndClose(handle);
  }
  return EFI_SUCCESS;
}

// The handle must be in the map; callers ensure this.
void Images::UnloadAndClose(EFI_HANDLE handle) {
  auto it = images_.find(handle);
  // Taking the record out of the map first means that anything called during the teardown no
  // longer finds the image, while the local pointer keeps the interfaces alive until they are
  // uninstalled.
  std::unique_ptr<Image> image = std::move(it->second);
  images_.erase(it);
  // Ends the opens this image made as an agent on other handles.
  protocols_.CloseOpensBy(handle);
  // These interfaces live in the image's record, which goes now, so no open may keep them.
  protocols_.UninstallForced(handle, gEfiHiiPackageListProtocolGuid);
  protocols_.UninstallForced(handle, gEfiLoadedImageDevicePathProtocolGuid);
  protocols_.UninstallForced(handle, gEfiLoadedImageProtocolGuid);
  // The library goes before its descriptor, so the path it was loaded from stays reserved until
  // the end.
  if (image->library != nullptr) {
    dlclose(image->library);
  }
  if (image->memfd >= 0) {
    close(image->memfd);
  }
}

}  // namespace hostfw
