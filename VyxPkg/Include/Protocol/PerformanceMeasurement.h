// PERFORMANCE_MEASUREMENT_PROTOCOL: start, end and log records of what the firmware spends its time on.
#pragma once

#include "Uefi/UefiBaseType.h"

enum PERF_MEASUREMENT_ATTRIBUTE : UINT32 {
  PerfStartEntry = 0,
  PerfEndEntry = 1,
  PerfEntry = 2,
};

struct PERFORMANCE_MEASUREMENT_PROTOCOL {
  EFI_STATUS(EFIAPI *AddMeasurement)
  (IN CONST VOID *CallerIdentifier OPTIONAL, IN CONST VOID *Guid OPTIONAL, IN CONST CHAR8 *String OPTIONAL,
   IN UINT64 TimeStamp, IN UINT64 Address OPTIONAL, IN UINT32 Identifier, IN PERF_MEASUREMENT_ATTRIBUTE Attribute);
};

inline constinit EFI_GUID gPerformanceMeasurementProtocolGuid = {
    0xc85d06be, 0x5f75, 0x48ce, {0xa8, 0x0f, 0x12, 0x36, 0xba, 0x3b, 0x87, 0xb1}};
