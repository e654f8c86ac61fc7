// A whole UEFI machine in this process: the system table with boot and runtime services, configuration
// tables and the HOB list, and the parts behind them. Image code reaches it through the tables only; the
// host (hostfw, device models, tests) uses this class. One machine exists at a time, since the services
// images call carry no context.
#pragma once

#include <Uefi.h>

#include "Core/AllocationFailures.h"
#include "Core/Clock.h"
#include "Core/ConfigurationTables.h"
#include "Core/DebugSerial.h"
#include "Core/DriverModel.h"
#include "Core/Events.h"
#include "Core/HostWakeups.h"
#include "Core/HobList.h"
#include "Core/Images.h"
#include "Core/Memory.h"
#include "Core/Mmio.h"
#include "Core/Pl011.h"
#include "Core/ProtocolDatabase.h"
#include "Core/RealTimeClock.h"
#include "Core/RunEnd.h"
#include "Core/RunningImages.h"
#include "Core/Variables.h"

#include <Protocol/LoadedImage.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hostfw {

struct MachineOptions {
  ClockKind clock = ClockKind::Virtual;
  std::u16string firmwareVendor = u"Vyx";
  UINT32 firmwareRevision = 0x00010000;
  EFI_BOOT_MODE bootMode = BOOT_WITH_FULL_CONFIGURATION;
  // Where non-volatile variables are kept; empty keeps them in memory.
  std::filesystem::path variablesFile;
  // Where the debug UART's bytes go; default: standard error.
  std::function<void(std::string_view)> serial;
  // Messages of the firmware itself (a refused image, a fault); default: standard error.
  std::function<void(const std::string &)> log;
};

// How a run ended: the image's status when it returned, or what ended the machine.
struct RunResult {
  std::optional<EFI_STATUS> status;
  std::optional<RunEnded> ended;
};

class Machine {
 public:
  explicit Machine(MachineOptions options = {});
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // The machine the services belong to; there must be one. Inline, as every service call asks for it.
  static Machine &Current() {
    if (current_ == nullptr) {
      NoMachine();
    }
    return *current_;
  }

  EFI_SYSTEM_TABLE *SystemTable() { return &systemTable_; }
  EFI_BOOT_SERVICES *BootServices() { return &bootServices_; }
  EFI_RUNTIME_SERVICES *RuntimeServices() { return &runtimeServices_; }
  // The firmware's own image handle: the agent of its opens and the parent of the images it loads.
  EFI_HANDLE FirmwareImage() const { return firmwareImage_; }

  // The consoles the system table names (device models install them).
  void SetConsoleIn(EFI_HANDLE handle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL *protocol);
  void SetConsoleOut(EFI_HANDLE handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol);
  void SetStandardError(EFI_HANDLE handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol);
  // False when the data is too large for a HOB.
  bool AddGuidHob(const EFI_GUID &name, const void *data, std::size_t size);

  // Runs host code that calls into the machine (starting an image, say) and reports how it ended.
  RunResult Run(const std::function<EFI_STATUS()> &body);
  // Ends the run: a reset, the watchdog or an assertion. It unwinds to Run.
  [[noreturn]] void EndRun(RunEnded how);
  // An image broke a rule that firmware asserts; the run ends as an assertion.
  [[noreturn]] void Fault(const std::string &what);
  void Log(const std::string &message) const;
  void SetLog(std::function<void(const std::string &)> log) { options_.log = std::move(log); }
  void SetSerial(std::function<void(std::string_view)> sink) { serial_.SetSink(std::move(sink)); }

  // Called on every entry into the boot services: timers are due, and boot services must still exist.
  void EnterBootServices() {
    if (bootServicesExited_) {
      CalledAfterExit();
    }
    events_.CheckTimers();
  }
  EFI_STATUS ExitBootServices(EFI_HANDLE image, UINTN mapKey);

  // The image on whose behalf the machine works now (allocations are charged to it).
  EFI_HANDLE CurrentImage() const;

  Clock &GetClock() { return clock_; }
  HostWakeups &Wakeups() { return wakeups_; }
  Memory &GetMemory() { return memory_; }
  Events &GetEvents() { return events_; }
  ProtocolDatabase &Protocols() { return protocols_; }
  ConfigurationTables &Tables() { return tables_; }
  Images &GetImages() { return images_; }
  DriverModel &Drivers() { return drivers_; }
  Variables &Store() { return variables_; }
  RealTimeClock &Time() { return time_; }
  MmioBus &Bus() { return bus_; }
  AllocationFailures &Failures() { return failures_; }

  void UpdateSystemTableCrc();
  UINT64 NextMonotonicCount() { return monotonicCount_++; }
  UINT32 NextHighMonotonicCount();

 private:
  MachineOptions options_;
  Clock clock_;
  HostWakeups wakeups_;
  Memory memory_;
  Events events_;
  ProtocolDatabase protocols_;
  ConfigurationTables tables_;
  HobList hobs_;
  AllocationFailures failures_;
  Variables variables_;
  RealTimeClock time_;
  RunningImages running_;
  DriverModel drivers_;
  MmioBus bus_;
  DebugSerial serial_;
  Pl011 uart_;
  EFI_SYSTEM_TABLE systemTable_{};
  EFI_BOOT_SERVICES bootServices_{};
  EFI_RUNTIME_SERVICES runtimeServices_{};
  EFI_LOADED_IMAGE_PROTOCOL firmwareLoadedImage_{};
  EFI_HANDLE firmwareImage_ = nullptr;
  Images images_;  // after the tables it points at; destroyed first
  bool bootServicesExited_ = false;
  static inline Machine *current_ = nullptr;
  [[noreturn]] static void NoMachine();
  [[noreturn]] void CalledAfterExit();
  UINT64 monotonicCount_ = 0;
};

// The service tables' entries, which find the machine through Machine::Current().
void FillBootServices(EFI_BOOT_SERVICES &table);
void FillImageServices(EFI_BOOT_SERVICES &table);
void FillRuntimeServices(EFI_RUNTIME_SERVICES &table);

}  // namespace hostfw
