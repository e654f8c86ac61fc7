// The value and bit tables of the SMBIOS specification that the interpretation decodes fields with.
#pragma once

#include <Uefi.h>

// Key: a value, or in the low byte the start and in the high byte the end of a range (when greater).
struct SMBIOS_TEXT_ROW {
  UINT16 Key;
  CONST CHAR16 *Text;
};

struct SMBIOS_TEXT_TABLE {
  CONST CHAR16 *Title;
  CONST SMBIOS_TEXT_ROW *Rows;
  UINTN Count;
};

// The matched row's value, or 0xFF; Buffer (66 characters) holds its text and "\n", or "Undefined Value\n".
UINT8 SmbiosLookupText(IN CONST SMBIOS_TEXT_ROW *Table, IN UINTN RowCount, IN UINT8 Value, OUT CHAR16 *Buffer);
// Prints the texts of the set bits (rows keyed by bit number) with " | " between them, "No Info" when none,
// and the reserved bits left over; then "\n".
VOID SmbiosPrintBits(IN CONST SMBIOS_TEXT_ROW *Table, IN UINTN RowCount, IN UINT32 Value);

// Title, then nothing (option 0), the raw value (1, 2) or its text (3, 4).
VOID SmbiosDisplayText(IN CONST SMBIOS_TEXT_TABLE &Table, IN UINT8 Value, IN UINT8 Option);
VOID SmbiosDisplayBits(IN CONST SMBIOS_TEXT_TABLE &Table, IN UINT32 Value, IN UINT8 Option);

extern const SMBIOS_TEXT_TABLE kStructureTypes;
extern const SMBIOS_TEXT_TABLE kSystemWakeupTypes;
extern const SMBIOS_TEXT_TABLE kBaseboardFeatureFlags;
extern const SMBIOS_TEXT_TABLE kBoardTypes;
extern const SMBIOS_TEXT_TABLE kChassisTypes;
extern const SMBIOS_TEXT_TABLE kChassisStates;
extern const SMBIOS_TEXT_TABLE kChassisSecurity;
extern const SMBIOS_TEXT_TABLE kProcessorTypes;
extern const SMBIOS_TEXT_TABLE kProcessorUpgrades;
extern const SMBIOS_TEXT_TABLE kProcessorCharacteristics;
extern const SMBIOS_TEXT_TABLE kCacheSramTypes;
extern const SMBIOS_TEXT_TABLE kCacheErrorCorrection;
extern const SMBIOS_TEXT_TABLE kSystemCacheTypes;
extern const SMBIOS_TEXT_TABLE kCacheAssociativity;
extern const SMBIOS_TEXT_TABLE kSlotTypes;
extern const SMBIOS_TEXT_TABLE kSlotDataBusWidths;
extern const SMBIOS_TEXT_TABLE kSlotUsages;
extern const SMBIOS_TEXT_TABLE kSlotLengths;
extern const SMBIOS_TEXT_TABLE kSlotCharacteristics1;
extern const SMBIOS_TEXT_TABLE kSlotCharacteristics2;
extern const SMBIOS_TEXT_TABLE kEventLogTypes;
extern const SMBIOS_TEXT_TABLE kEventLogDataFormats;
extern const SMBIOS_TEXT_TABLE kMemoryArrayLocations;
extern const SMBIOS_TEXT_TABLE kMemoryArrayUses;
extern const SMBIOS_TEXT_TABLE kMemoryArrayErrorCorrection;
extern const SMBIOS_TEXT_TABLE kMemoryFormFactors;
extern const SMBIOS_TEXT_TABLE kMemoryDeviceTypes;
extern const SMBIOS_TEXT_TABLE kMemoryTypeDetails;
extern const SMBIOS_TEXT_TABLE kMemoryErrorDetecting;
extern const SMBIOS_TEXT_TABLE kMemoryErrorCorrecting;
extern const SMBIOS_TEXT_TABLE kMemoryInterleave;
extern const SMBIOS_TEXT_TABLE kMemorySpeeds;
extern const SMBIOS_TEXT_TABLE kMemoryModuleTypes;
extern const SMBIOS_TEXT_TABLE kMemoryModuleVoltages;
extern const SMBIOS_TEXT_TABLE kMemoryModuleErrors;
extern const SMBIOS_TEXT_TABLE kOnboardDeviceTypes;
extern const SMBIOS_TEXT_TABLE kMemoryErrorTypes;
extern const SMBIOS_TEXT_TABLE kMemoryErrorGranularities;
extern const SMBIOS_TEXT_TABLE kMemoryErrorOperations;
extern const SMBIOS_TEXT_TABLE kPointingDeviceTypes;
extern const SMBIOS_TEXT_TABLE kPointingDeviceInterfaces;
extern const SMBIOS_TEXT_TABLE kBatteryChemistries;
extern const SMBIOS_TEXT_TABLE kProbeStates;
extern const SMBIOS_TEXT_TABLE kVoltageProbeLocations;
extern const SMBIOS_TEXT_TABLE kTemperatureProbeStates;
extern const SMBIOS_TEXT_TABLE kCurrentProbeStates;
extern const SMBIOS_TEXT_TABLE kCurrentProbeLocations;
extern const SMBIOS_TEXT_TABLE kCoolingDeviceStates;
extern const SMBIOS_TEXT_TABLE kCoolingDeviceTypes;
extern const SMBIOS_TEXT_TABLE kManagementDeviceTypes;
extern const SMBIOS_TEXT_TABLE kManagementAddressTypes;
extern const SMBIOS_TEXT_TABLE kMemoryChannelTypes;
extern const SMBIOS_TEXT_TABLE kBmcInterfaceTypes;
extern const SMBIOS_TEXT_TABLE kHostInterfaceTypes;
extern const SMBIOS_TEXT_TABLE kPortConnectorTypes;
extern const SMBIOS_TEXT_TABLE kPortTypes;

// The processor family's name line, or "Undefined processor family and type\r\n".
CONST CHAR16 *SmbiosProcessorFamily(IN UINT16 Family);
