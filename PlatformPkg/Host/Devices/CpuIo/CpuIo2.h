// EFI_CPU_IO2_PROTOCOL over spaces of this process's own memory: a memory region at a base address (a file's
// bytes, from --cpu-memory, written back to it at the end) and a 64 KiB I/O port space of zeros. An access
// outside them is refused with EFI_UNSUPPORTED; nothing reaches the host's real memory. Without --cpu-memory
// the machine has no CPU I/O, as some platforms do not.
#pragma once

#include <Protocol/CpuIo2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Common/BoundProtocol.h"

namespace hostfw::devices {

class CpuIo2 {
 public:
  static constexpr uint64_t kIoPorts = 0x10000;

  // The memory region from the file at base; empty, with the reason in error, when it cannot be read.
  static std::unique_ptr<CpuIo2> Create(const std::string &path, uint64_t base, std::string &error);

  EFI_STATUS install(Machine &machine);
  // Writes the memory region back to its file.
  bool finish(std::string &error);

 private:
  struct Space {
    uint64_t base;
    std::vector<uint8_t> bytes;
  };

  CpuIo2() = default;
  static EFI_STATUS Access(Space &space, bool write, EFI_CPU_IO_PROTOCOL_WIDTH width, UINT64 address, UINTN count,
                           VOID *buffer);
  static EFI_STATUS EFIAPI MemRead(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                   UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI MemWrite(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                    UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI IoRead(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                  UINTN Count, VOID *Buffer);
  static EFI_STATUS EFIAPI IoWrite(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                   UINTN Count, VOID *Buffer);

  BoundProtocol<EFI_CPU_IO2_PROTOCOL, CpuIo2> bound_{{{MemRead, MemWrite}, {IoRead, IoWrite}}, this};
  Space memory_;
  Space io_;
  std::string file_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace hostfw::devices
