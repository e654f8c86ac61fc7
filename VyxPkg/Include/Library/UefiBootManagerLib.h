// The boot manager library: load options and their variables, booting one, expanding short-form device
// paths, descriptions of boot devices, connecting controllers and consoles, driver health repair, and the
// status codes and performance records of a boot.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>

enum LOAD_OPTION_TYPE : UINT32 {
  LoadOptionTypeDriver = 0,
  LoadOptionTypeSysPrep = 1,
  LoadOptionTypeBoot = 2,
  LoadOptionTypePlatformRecovery = 3,
  LoadOptionTypeMax = 4,
};

inline constexpr UINTN LOAD_OPTION_NUMBER_UNASSIGNED = 0x10000;

struct LOAD_OPTION_RECORD {
  UINTN OptionNumber;  // LOAD_OPTION_NUMBER_UNASSIGNED until one is given
  UINT32 OptionType;   // LOAD_OPTION_TYPE
  UINT32 Attributes;
  CHAR16 *Description;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;  // the first path of the variable's list
  UINT8 *OptionalData;                 // NULL exactly when OptionalDataSize is 0
  UINT32 OptionalDataSize;
  EFI_GUID VendorGuid;
  EFI_STATUS Status;  // of the last boot attempt, with what the image said
  CHAR16 *ExitData;
  UINTN ExitDataSize;
};

// Optional data that marks a boot option the library created for a device.
inline constinit EFI_GUID gBootManagerAutoCreateGuid = {
    0x8108ac4e, 0x9f11, 0x4d59, {0x85, 0x0e, 0xe2, 0x1a, 0x52, 0x2c, 0x59, 0xb2}};
// The file of the boot manager menu application; it names the menu in status codes too.
inline constinit EFI_GUID gBootManagerMenuFileGuid = {
    0x462caa21, 0x7614, 0x4503, {0x83, 0x6e, 0x8a, 0xb6, 0xf4, 0x66, 0x23, 0x31}};

// Load options and their variables.
BOOLEAN EFIAPI ParseLoadOptionName(IN CONST CHAR16 *VariableName, OUT LOAD_OPTION_TYPE *OptionType OPTIONAL,
                                   OUT UINT16 *OptionNumber OPTIONAL);
EFI_STATUS EFIAPI ReadLoadOptionVariable(IN CONST CHAR16 *VariableName, IN CONST EFI_GUID *VendorGuid,
                                         OUT LOAD_OPTION_RECORD *Option);
// Builds a record from the contents of a load-option variable; EFI_INVALID_PARAMETER when they are malformed.
EFI_STATUS EFIAPI ParseLoadOptionContents(IN CONST UINT8 *Data, IN UINTN DataSize, IN UINT16 OptionNumber,
                                          IN LOAD_OPTION_TYPE OptionType, OUT LOAD_OPTION_RECORD *Option);
EFI_STATUS EFIAPI FillLoadOptionRecord(OUT LOAD_OPTION_RECORD *Option, IN UINTN OptionNumber,
                                       IN LOAD_OPTION_TYPE OptionType, IN UINT32 Attributes,
                                       IN CONST CHAR16 *Description, IN CONST EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                       IN CONST UINT8 *OptionalData OPTIONAL, IN UINT32 OptionalDataSize);
EFI_STATUS EFIAPI WriteLoadOptionVariable(IN CONST LOAD_OPTION_RECORD *Option);
EFI_STATUS EFIAPI LowestFreeOptionNumber(IN LOAD_OPTION_TYPE OptionType, OUT UINT16 *FreeOptionNumber);
EFI_STATUS EFIAPI AppendLoadOption(IN OUT LOAD_OPTION_RECORD *Option);
EFI_STATUS EFIAPI RemoveLoadOption(IN UINTN OptionNumber, IN LOAD_OPTION_TYPE OptionType);
LOAD_OPTION_RECORD *EFIAPI ReadAllBootOptions(OUT UINTN *BootOptionCount);
// The options of the type's order variable that can be read, in its order; missing or damaged ones are
// dropped from the order and deleted.
LOAD_OPTION_RECORD *EFIAPI ReadAllLoadOptions(IN LOAD_OPTION_TYPE OptionType, OUT UINTN *OptionCount);
INTN EFIAPI IndexOfLoadOption(IN CONST LOAD_OPTION_RECORD *Key, IN CONST LOAD_OPTION_RECORD *Array, IN UINTN Count);
EFI_STATUS EFIAPI ReleaseLoadOption(IN OUT LOAD_OPTION_RECORD *Option);
EFI_STATUS EFIAPI ReleaseLoadOptionArray(IN LOAD_OPTION_RECORD *Option, IN UINTN OptionCount);
VOID EFIAPI SyncAutoBootOptions();

// Booting one option.
VOID EFIAPI BootLoadOption(IN OUT LOAD_OPTION_RECORD *Option);
BOOLEAN EFIAPI IsMenuApplicationPath(IN EFI_DEVICE_PATH_PROTOCOL *FilePath);
// TRUE when the buffer holds an image this firmware can start for an option of the type: an application, or a
// driver for driver options.
BOOLEAN EFIAPI IsLoadOptionImage(IN CONST VOID *Buffer, IN UINTN BufferSize, IN LOAD_OPTION_TYPE OptionType);
// Loads and starts the active options of DriverOrder in turn, each with its optional data as its load options;
// when one that started asks for it (LOAD_OPTION_FORCE_RECONNECT), every controller is disconnected and connected
// again afterwards, so that the new drivers can take over devices others already drive.
VOID EFIAPI LoadDriverOptions();
// The image that a full path names, read into a new pool buffer; NULL when it cannot be read.
VOID *EFIAPI ReadLoadOptionFile(IN EFI_DEVICE_PATH_PROTOCOL *FilePath, OUT UINTN *FileSize);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI RamDiskPathOf(IN EFI_DEVICE_PATH_PROTOCOL *FilePath);
VOID EFIAPI ReleaseRamDisk(IN EFI_DEVICE_PATH_PROTOCOL *RamDiskDevicePath);

// Device-path expansion.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI NextFullLoadOptionPath(IN EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                                        IN EFI_DEVICE_PATH_PROTOCOL *FullPath OPTIONAL);
BOOLEAN EFIAPI PartitionNodeMatches(IN CONST EFI_DEVICE_PATH_PROTOCOL *BlockIoDevicePath,
                                    IN CONST EFI_DEVICE_PATH_PROTOCOL *HardDriveNode);
EFI_DEVICE_PATH_PROTOCOL *EFIAPI RemoveMatchingInstances(IN EFI_DEVICE_PATH_PROTOCOL *MultiInstance,
                                                         IN EFI_DEVICE_PATH_PROTOCOL *Single);
BOOLEAN EFIAPI HasMatchingInstance(IN EFI_DEVICE_PATH_PROTOCOL *MultiInstance, IN EFI_DEVICE_PATH_PROTOCOL *Single);
VOID EFIAPI PutPartitionInCache(IN OUT EFI_DEVICE_PATH_PROTOCOL **Cache, IN EFI_DEVICE_PATH_PROTOCOL *DevicePath);
EFI_STATUS EFIAPI ConnectUsbHostsForShortPath(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// Descriptions.
CHAR16 *EFIAPI GetBootDescription(IN EFI_HANDLE Handle);
CHAR16 *EFIAPI CollapseSpaces(IN OUT CHAR16 *String, OUT UINTN *Length OPTIONAL);

// Connecting.
EFI_STATUS EFIAPI ConnectAlongPath(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath, OUT EFI_HANDLE *MatchingHandle OPTIONAL);
VOID EFIAPI ConnectEverything();
// Disconnects every driver from every controller.
VOID EFIAPI DisconnectEverything();
EFI_STATUS EFIAPI ConnectConsoleVariable(IN UINTN ConsoleIndex);
EFI_STATUS EFIAPI ConnectAllDefaultConsoles();

// Status codes, performance records and the configuration database.
EFI_STATUS EFIAPI ReportStatusCode(IN UINT32 Type, IN UINT32 Value);
EFI_STATUS EFIAPI ReportErrorWithData(IN UINT32 Value, IN CONST VOID *ExtendedData OPTIONAL, IN UINTN ExtendedDataSize);
EFI_STATUS EFIAPI SetVariableReportingFailure(IN CONST CHAR16 *VariableName, IN CONST EFI_GUID *VendorGuid,
                                              IN UINT32 Attributes, IN UINTN DataSize, IN CONST VOID *Data);
EFI_STATUS EFIAPI LogPerformanceEntry(IN CONST CHAR8 *Name, IN UINT32 Identifier);
// The tokens of the platform's configuration database that the boot menu reads: the default of Timeout, the
// test-key warning, and the text mode of its setup console (which the console mode page writes).
enum : UINTN { PcdPlatformBootTimeOut = 1, PcdTestKeyUsed = 2, PcdSetupConOutColumn = 3, PcdSetupConOutRow = 4 };
struct PCD_PROTOCOL;
// The database's PCD protocol, located once; the boot menu cannot run without it (asserted).
PCD_PROTOCOL *EFIAPI PcdServiceProtocol();
