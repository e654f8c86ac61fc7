// Image loading, starting, exit and unloading. Each load is a private copy: its bytes go into a memfd of its
// own that is then opened with dlopen, so two loads of one file share no globals. The memfd stays open for
// the life of the image, since the dynamic loader knows objects by their path.
#pragma once

#include <Uefi.h>

#include "Core/Events.h"
#include "Core/Memory.h"
#include "Core/ProtocolDatabase.h"
#include "Core/RunningImages.h"

#include <Protocol/LoadedImage.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostfw {

class Images {
 public:
  Images(ProtocolDatabase &protocols, Memory &memory, Events &events, RunningImages &running,
         EFI_SYSTEM_TABLE *systemTable, std::function<void(const std::string &)> log);
  ~Images();
  Images(const Images &) = delete;
  Images &operator=(const Images &) = delete;

  EFI_STATUS Load(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path, VOID *buffer, UINTN size,
                  EFI_HANDLE *image);
  EFI_STATUS Start(EFI_HANDLE image, UINTN *exitDataSize, CHAR16 **exitData);
  // Does not return when it ends the running image: it unwinds to that image's Start.
  EFI_STATUS Exit(EFI_HANDLE image, EFI_STATUS status, UINTN exitDataSize, CHAR16 *exitData);
  EFI_STATUS Unload(EFI_HANDLE image);

  std::size_t Count() const { return images_.size(); }

 private:
  struct Image;

  EFI_STATUS Open(const std::vector<std::uint8_t> &bytes, const std::string &name, Image &image);
  void UnloadAndClose(EFI_HANDLE handle);
  std::string NameOf(const EFI_DEVICE_PATH_PROTOCOL *path) const;

  ProtocolDatabase &protocols_;
  Memory &memory_;
  Events &events_;
  RunningImages &running_;
  EFI_SYSTEM_TABLE *systemTable_;
  std::function<void(const std::string &)> log_;
  std::map<EFI_HANDLE, std::unique_ptr<Image>> images_;
};

}  // namespace hostfw
