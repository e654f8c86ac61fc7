/*
 * Assembles the machine and governs how a run starts and ends. The constructor joins the parts
 * through callbacks, fills and checksums the service tables, then publishes the configuration
 * tables. Run executes host code, while EndRun throws a RunEnded that unwinds to it; Fault and the
 * serial port's assertion reports both end there. Changes to the system table finish with
 * UpdateSystemTableCrc, because its header checksum covers the whole structure. ExitBootServices
 * is a one-way step after which entering a boot service is a fault.
 */
#include "Core/Machine.h"

#include "Core/Crc32.h"

#include <DxeServicesTable.h>
#include <Guid/HobList.h>

#include <cstdio>
#include <stdexcept>

namespace hostfw {
namespace {

// The checksum is computed with its own field at zero, over HeaderSize bytes, so the header must
// be filled in before this is called.
template <typename Table>
void SetCrc(Table &table) {
  table.Hdr.CRC32 = 0;
  table.Hdr.CRC32 = Crc32(&table, table.Hdr.HeaderSize);
}

}  // namespace

// The callbacks capture this while later members are still unbuilt, and the default log is set
// only in the body. None of them may run during the initializer list.
Machine::Machine(MachineOptions options)
    : options_(std::move(options)),
      clock_(options_.clock),
      wakeups_(clock_),
      events_(clock_, wakeups_, [this](const std::string &what) { Fault(what); }),
      protocols_(events_, memory_),
      tables_(events_,
              [this](EFI_CONFIGURATION_TABLE *entries, UINTN count) {
                systemTable_.ConfigurationTable = entries;
                systemTable_.NumberOfTableEntries = count;
                UpdateSystemTableCrc();
              }),
      hobs_(options_.bootMode),
      variables_(options_.variablesFile),
      time_(clock_),
      drivers_(protocols_, running_),
      serial_(
          options_.serial ? options_.serial
                          : [](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stderr); },
          [this](const std::string &report) {
            // This goes straight to EndRun, so the report travels in the result and is not logged
            // as Fault would do.
            EndRun(RunEnded{RunEndKind::Assertion, EfiResetCold, EFI_SUCCESS, report});
          }),
      uart_([this](char c) { serial_.Put(c); }),
      images_(protocols_, memory_, events_, running_, &systemTable_, [this](const std::string &m) { Log(m); }) {
  // Throwing here leaves current_ on the existing machine, since the destructor does not run for
  // an object whose constructor failed.
  if (current_ != nullptr) {
    throw std::logic_error("a machine already exists");
  }
  current_ = this;
  if (!options_.log) {
    options_.log = [](const std::string &message) { std::fprintf(stderr, "hostfw: %s\n", message.c_str()); };
  }
  // Armed is asked first, so the running image is looked up only while failures are armed.
  memory_.SetFailurePolicy([this] { return failures_.Armed() && failures_.NextFails(CurrentImage()); });
  events_.OnClose([this](EFI_EVENT event) { protocols_.ForgetEvent(event); });
  protocols_.SetDriverModel([this](EFI_HANDLE controller, EFI_HANDLE driver,
                                   EFI_HANDLE child) { return drivers_.Disconnect(controller, driver, child); },
                            [this](EFI_HANDLE controller) { drivers_.Connect(controller, nullptr, nullptr, true); });

  // The entries come first, then the header, then the checksum over both.
  FillBootServices(bootServices_);
  bootServices_.Hdr = {EFI_BOOT_SERVICES_SIGNATURE, EFI_BOOT_SERVICES_REVISION, sizeof(EFI_BOOT_SERVICES), 0, 0};
  SetCrc(bootServices_);
  FillRuntimeServices(runtimeServices_);
  runtimeServices_.Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, EFI_RUNTIME_SERVICES_REVISION, sizeof(EFI_RUNTIME_SERVICES),
                          0, 0};
  SetCrc(runtimeServices_);
  systemTable_.Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, EFI_SYSTEM_TABLE_REVISION, sizeof(EFI_SYSTEM_TABLE), 0, 0};
  // The table points into the string held by options_, which must therefore stay unchanged while
  // the table is in use.
  systemTable_.FirmwareVendor = options_.firmwareVendor.data();
  systemTable_.FirmwareRevision = options_.firmwareRevision;
  systemTable_.BootServices = &bootServices_;
  systemTable_.RuntimeServices = &runtimeServices_;
  UpdateSystemTableCrc();

  firmwareLoadedImage_.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  firmwareLoadedImage_.SystemTable = &systemTable_;
  firmwareLoadedImage_.ImageCodeType = EfiBootServicesCode;
  firmwareLoadedImage_.ImageDataType = EfiBootServicesData;
  // The handle is null on entry, so Install creates it. SetFirmwareAgent has to follow, as it is
  // given the new value.
  protocols_.Install(&firmwareImage_, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &firmwareLoadedImage_);
  protocols_.SetFirmwareAgent(firmwareImage_);

  bus_.Add(VYX_DEBUG_UART_BASE, Pl011::kSize, uart_);
  // The size is rounded up to whole pages: with 4 KiB pages, 0x1000 bytes take one page and 0x1001
  // would take two.
  memory_.DescribeRegion(EfiMemoryMappedIO, VYX_DEBUG_UART_BASE, (Pl011::kSize + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE,
                         EFI_MEMORY_UC | EFI_MEMORY_RUNTIME);
  tables_.Install(&gEfiDxeServicesTableGuid, PlatformDxeServicesTable(&bootServices_));
  tables_.Install(&gEfiHobListGuid, hobs_.Start());
  tables_.Install(&gVyxHostMmioTableGuid, bus_.Table());
}

Machine::~Machine() {
  // This happens before the members are destroyed, so Current() finds no machine during their
  // teardown.
  current_ = nullptr;
}

void Machine::CalledAfterExit() {
  Fault("a boot service was called after ExitBootServices");
}

void Machine::NoMachine() {
  std::fprintf(stderr, "hostfw: a service was called with no machine\n");
  std::abort();
}

void Machine::UpdateSystemTableCrc() {
  SetCrc(systemTable_);
}

void Machine::SetConsoleIn(EFI_HANDLE handle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL *protocol) {
  systemTable_.ConsoleInHandle = handle;
  systemTable_.ConIn = protocol;
  UpdateSystemTableCrc();
}

void Machine::SetConsoleOut(EFI_HANDLE handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol) {
  systemTable_.ConsoleOutHandle = handle;
  systemTable_.ConOut = protocol;
  UpdateSystemTableCrc();
}

void Machine::SetStandardError(EFI_HANDLE handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol) {
  systemTable_.StandardErrorHandle = handle;
  systemTable_.StdErr = protocol;
  UpdateSystemTableCrc();
}

bool Machine::AddGuidHob(const EFI_GUID &name, const void *data, std::size_t size) {
  if (!hobs_.AddGuidHob(name, data, size)) {
    return false;
  }
  // The list is installed again under the same GUID so that the configuration table holds its
  // present start.
  tables_.Install(&gEfiHobListGuid, hobs_.Start());
  return true;
}

// Just one of the two results is filled. Exceptions other than RunEnded pass through to the host.
RunResult Machine::Run(const std::function<EFI_STATUS()> &body) {
  try {
    return RunResult{body(), std::nullopt};
  } catch (const RunEnded &ended) {
    return RunResult{std::nullopt, ended};
  }
}

void Machine::EndRun(RunEnded how) {
  throw how;
}

void Machine::Fault(const std::string &what) {
  Log("firmware assertion: " + what);
  EndRun(RunEnded{RunEndKind::Assertion, EfiResetCold, EFI_SUCCESS, what});
}

void Machine::Log(const std::string &message) const {
  options_.log(message);
}

EFI_STATUS Machine::ExitBootServices(EFI_HANDLE image, UINTN mapKey) {
  if (!protocols_.IsHandle(image)) {
    return EFI_INVALID_PARAMETER;
  }
  // The key must be that of the present map. If it was 7 when the map was read and a pool
  // allocation made it 8, the caller has to read the map again.
  if (mapKey != memory_.MapKey()) {
    return EFI_INVALID_PARAMETER;
  }
  // The group is signalled before the flag is set, because a boot service entered with the flag
  // set ends the run.
  events_.SignalGroup(gEfiEventExitBootServicesGuid);
  events_.StopTimers();
  bootServicesExited_ = true;
  systemTable_.ConsoleInHandle = nullptr;
  systemTable_.ConIn = nullptr;
  systemTable_.ConsoleOutHandle = nullptr;
  systemTable_.ConOut = nullptr;
  systemTable_.StandardErrorHandle = nullptr;
  systemTable_.StdErr = nullptr;
  // Only the pointer is cleared. The boot services table itself stays in place for images that
  // kept its address.
  systemTable_.BootServices = nullptr;
  UpdateSystemTableCrc();
  return EFI_SUCCESS;
}

// With no image running, the firmware's own handle is the answer.
EFI_HANDLE Machine::CurrentImage() const {
  return running_.Current(firmwareImage_);
}

UINT32 Machine::NextHighMonotonicCount() {
  // A count of 0x100000005 returns 2 and continues from 0x200000000, so the low half restarts at
  // zero. A high half of 0xFFFFFFFF wraps to zero.
  const UINT32 high = UINT32(monotonicCount_ >> 32) + 1;
  monotonicCount_ = UINT64(high) << 32;
  return high;
}

}  // namespace hostfw
