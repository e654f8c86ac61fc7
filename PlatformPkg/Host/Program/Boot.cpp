/*
 * Runs an image in a newly built machine and turns the way the run ends into the process's exit
 * code. Boot reads the image and driver files and opens the serial output and key source once,
 * then loops: it builds a machine, installs the services, attaches the devices and calls
 * StartEverything inside Machine::Run. That run yields either a status or the reason it was cut
 * short. Only a reset with reboots left goes round again, with a new machine but the same files,
 * serial output and keys.
 */
#include "Boot.h"

#include "Core/DevicePath.h"
#include "Core/HostFile.h"
#include "Core/Machine.h"
#include "Core/StatusName.h"
#include "Core/Text.h"
#include "Devices.h"
#include "Leftovers.h"
#include "PlatformServices.h"

#include <Library/IoLib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace hostfw {
namespace {

constexpr UINTN kBootWatchdogSeconds = 300;
// The machine's boot phase, started when hostfw boots the boot options.
constexpr char kBootManagerImage[] = VYX_HOST_BOOT_MANAGER;

struct ImageFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

std::optional<ImageFile> ReadImageFile(const std::string &path) {
  auto bytes = ReadHostFile(path);
  if (!bytes) {
    return std::nullopt;
  }
  return ImageFile{path, std::move(*bytes)};
}

std::string BaseName(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loads a host file as if from the root of a volume, so that its file path names it.
EFI_STATUS LoadFile(Machine &machine, ImageFile &file, EFI_HANDLE *image) {
  // A host path such as out/App.efi becomes \App.efi. The vector has to stay alive through the
  // LoadImage call, which gets a pointer into it.
  std::vector<std::uint8_t> path = FilePathDevicePath(u"\\" + Ucs2(BaseName(file.path)));
  // An empty file is still the buffer to load (and refuse), not a request to read the image along its path.
  std::uint8_t nothing = 0;
  return machine.BootServices()->LoadImage(FALSE, machine.FirmwareImage(),
                                           reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()),
                                           file.bytes.empty() ? &nothing : file.bytes.data(), file.bytes.size(), image);
}

void Report(const std::string &message) {
  std::fprintf(stderr, "hostfw: %s\n", message.c_str());
}

// Starts the drivers, connects the controllers and starts the image; the image's status is the run's.
// A failure before the image starts is reported here.
EFI_STATUS StartEverything(Machine &machine, const CommandLine &line, PlatformServices &services,
                           std::vector<ImageFile> &drivers, ImageFile &image, const std::u16string &options,
                           bool *started, std::string *leftovers) {
  EFI_BOOT_SERVICES *bs = machine.BootServices();
  if (const EFI_STATUS status = services.InstallAcpiTableProtocol(machine); EFI_ERROR(status)) {
    Report("the ACPI table protocol cannot be installed: " + StatusName(status));
    return status;
  }
  if (const EFI_STATUS status = services.StartPcdstore(machine); EFI_ERROR(status)) {
    Report("driver " + line.pcdstoreImage + " failed: " + StatusName(status));
    return status;
  }
  std::string service;
  if (const EFI_STATUS status = services.StartServiceDrivers(machine, &service); EFI_ERROR(status)) {
    Report("service driver " + service + " failed: " + StatusName(status));
    return status;
  }
  // Drivers start in the order given, and the first failure ends the run. *started is still false
  // then, so Boot adds no second message to the one reported here.
  for (ImageFile &driver : drivers) {
    EFI_HANDLE handle = nullptr;
    EFI_STATUS status = LoadFile(machine, driver, &handle);
    if (!EFI_ERROR(status)) {
      status = bs->StartImage(handle, nullptr, nullptr);
    }
    if (EFI_ERROR(status)) {
      Report("driver " + driver.path + " failed: " + StatusName(status));
      return status;
    }
  }
  // Connecting waits until the whole loop is done, so that every driver has run its entry point
  // before controllers are matched with drivers.
  machine.Drivers().ConnectAll();

  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = LoadFile(machine, image, &handle);
  if (EFI_ERROR(status)) {
    Report("cannot load " + image.path + ": " + StatusName(status));
    return status;
  }
  auto *loaded =
      static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(machine.Protocols().InterfaceOf(handle, gEfiLoadedImageProtocolGuid));
  // This must happen between loading and starting. The image gets a pointer into the string
  // itself, which Boot keeps alive for the whole run. The size is in bytes and includes the
  // terminating zero: two characters give 6, an empty string gives 2.
  loaded->LoadOptions = const_cast<char16_t *>(options.c_str());
  loaded->LoadOptionsSize = UINT32((options.size() + 1) * sizeof(char16_t));
  // Five minutes is the limit that UEFI lays down for a boot option. Setting it here leaves the
  // time spent on drivers and connecting out of it.
  bs->SetWatchdogTimer(kBootWatchdogSeconds, 0, 0, nullptr);
  // Armed only now, so that the drivers and the loading of the image run without forced failures;
  // 0 turns this off.
  if (line.failAllocation != 0) {
    machine.Failures().FailNth(line.failAllocation);
  }
  UINTN exitDataSize = 0;
  CHAR16 *exitData = nullptr;
  *started = true;
  // Counted directly before the start, so that what the drivers and the loading hold is not blamed
  // on the image.
  const MachineCounts before = CountMachine(machine);
  status = bs->StartImage(handle, &exitDataSize, &exitData);
  if (exitData != nullptr) {
    if (EFI_ERROR(status)) {
      Report(BaseName(image.path) + " said: " + Utf8(TextIn(exitData, exitDataSize)));
    }
    // Exit data belongs to the caller of StartImage. It is freed before the second count, so that
    // it cannot show up as something the image left behind.
    bs->FreePool(exitData);
  }
  if (line.checkLeaks) {
    *leftovers = Leftovers(before, CountMachine(machine));
  }
  return status;
}

const char *ResetKind(EFI_RESET_TYPE type) {
  switch (type) {
    case EfiResetCold:
      return "cold";
    case EfiResetWarm:
      return "warm";
    case EfiResetShutdown:
      return "shutdown";
    case EfiResetPlatformSpecific:
      return "platform-specific";
  }
  // An image can pass any number as the reset type, so values outside the enumeration need a text
  // too.
  return "of unknown type";
}

}  // namespace

int Boot(const CommandLine &line) {
  const std::string imagePath = line.boot ? kBootManagerImage : line.image;
  std::optional<ImageFile> image = ReadImageFile(imagePath);
  if (!image) {
    Report("cannot read " + imagePath);
    return kExitUsage;
  }
  std::vector<ImageFile> drivers;
  for (const std::string &path : line.drivers) {
    std::optional<ImageFile> driver = ReadImageFile(path);
    // All files are read before a machine exists, so an unreadable one ends as a usage error, and
    // every reboot loads the same bytes.
    if (!driver) {
      Report("cannot read " + path);
      return kExitUsage;
    }
    drivers.push_back(std::move(*driver));
  }
  // Closes the file on each way out of Boot. stderr is never put in here, only picked as the raw
  // pointer below, so it stays open.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> serialFile(nullptr, std::fclose);
  if (!line.serial.empty()) {
    serialFile.reset(std::fopen(line.serial.c_str(), "wb"));
    if (!serialFile) {
      Report("cannot write " + line.serial);
      return kExitUsage;
    }
  }
  std::FILE *serial = serialFile ? serialFile.get() : stderr;
  const std::u16string options = line.boot ? u"" : LoadOptionsText(line);

  std::string keysError;
  const std::unique_ptr<console::KeySource> keys = devices::OpenKeySource(line.devices, keysError);
  if (!keys) {
    Report(keysError);
    return kExitUsage;
  }

  // With line.reboots at 2 there are at most three passes, numbered 0, 1 and 2; a reset in the
  // last one gives kExitReset.
  for (std::uint64_t boot = 0;; ++boot) {
    MachineOptions machineOptions;
    machineOptions.clock = line.clock;
    machineOptions.variablesFile = line.variables;
    machineOptions.serial = [serial](std::string_view bytes) {
      std::fwrite(bytes.data(), 1, bytes.size(), serial);
      // Flushing after each write keeps the output complete up to that point even if the process
      // dies.
      std::fflush(serial);
    };
    // The optional lets the constructor run inside the try block while the machine lives on after
    // it. Being declared before the services and devices, it is destroyed after them.
    std::optional<Machine> machine;
    try {
      machine.emplace(std::move(machineOptions));
    } catch (const std::runtime_error &problem) {
      Report(problem.what());
      return kExitUsage;
    }
    // The base library in hostfw's own services writes its debug messages and assertion reports to this
    // machine's debug port, as an image's do.
    IoLibRecordSystemTable(machine->SystemTable());
    std::string error;
    std::unique_ptr<PlatformServices> services;
    // The installation happens inside Run so that an assertion in it comes back as an ended run.
    // An ordinary failure shows as a null services pointer instead, since the lambda returns
    // EFI_SUCCESS either way.
    const RunResult installing = machine->Run([&] {
      services = PlatformServices::Install(*machine, line, &error);
      return EFI_SUCCESS;
    });
    if (installing.ended) {  // nothing but an assertion ends a run before any image has started
      Report("the run ended on an assertion while the platform's services were installed");
      return kExitAssertion;
    }
    if (!services) {
      Report(error);
      return kExitUsage;
    }
    const std::unique_ptr<AttachedDevices> devices = AttachedDevices::Attach(*machine, line, *keys, &error);
    if (!devices) {
      Report(error);
      return kExitUsage;
    }
    bool started = false;
    std::string leftovers;
    const RunResult result = machine->Run(
        [&] { return StartEverything(*machine, line, *services, drivers, *image, options, &started, &leftovers); });
    // Finish is called however the run ended, and its failure takes precedence over the run's own
    // outcome.
    if (!devices->Finish(line.devices, &error)) {
      Report(error);
      return kExitUsage;
    }
    // Tested before the status itself, so an image that leaves something behind gives kExitLeaks
    // whether it returned success or an error.
    if (result.status && !leftovers.empty()) {
      Report(BaseName(imagePath) + " left behind " + leftovers);
      return kExitLeaks;
    }
    if (result.status) {
      if (*result.status == EFI_SUCCESS) {
        return kExitSuccess;
      }
      // When the image was not reached, StartEverything has already reported the reason.
      if (started) {
        Report(BaseName(imagePath) + " returned " + StatusName(*result.status));
      }
      return kExitStatus;
    }
    const RunEnded &ended = *result.ended;
    switch (ended.kind) {
      case RunEndKind::Assertion:
        Report("the run ended on an assertion");
        return kExitAssertion;
      case RunEndKind::Watchdog:
        Report("the watchdog fired (code " + std::to_string(ended.status) + ")" +
               (ended.detail.empty() ? "" : ": " + ended.detail));
        return kExitWatchdog;
      case RunEndKind::InputEnded:
        Report("the key script ended while " + BaseName(imagePath) + " still waited for keys");
        return kExitInputEnded;
      case RunEndKind::Reset:
        Report(std::string("reset: ") + ResetKind(ended.resetType) + " (" + StatusName(ended.status) + ")" +
               (ended.detail.empty() ? "" : ": " + ended.detail));
        if (boot < line.reboots) {
          // This applies to the for loop, not the switch: the devices, services and machine of
          // this pass are destroyed, in that order, before the next machine is built.
          continue;
        }
        return kExitReset;
    }
  }
}

}  // namespace hostfw
