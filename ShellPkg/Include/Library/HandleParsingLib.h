// The handle-parsing library: questions about the firmware's handle database, answered afresh each time; the
// names of protocols and GUIDs; the shell's handle numbers; the names drivers give themselves and their devices.
#pragma once

#include <Uefi.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// Describes the instance of a protocol on TheHandle as a new pool text, or NULL when there is nothing to show.
using DUMP_PROTOCOL_INFO = CHAR16 *(EFIAPI *)(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);

// One row of the GUID name tables.
struct GUID_NAME_ENTRY {
  UINT64 StringId;  // the name in the handle-parsing string package
  CONST EFI_GUID *Guid;
  DUMP_PROTOCOL_INFO DumpFunction;  // NULL in rows without a dump
};

// Publishes the handle-parsing string package once; names are looked up in it.
VOID EFIAPI HandleParsingEnsureHii();
// The handle-parsing string package's HII handle, published when needed.
EFI_HII_HANDLE EFIAPI HandleParsingHiiHandle();

// The first entry for Guid among the registered names, the emulator table and the protocol table; no string read.
CONST GUID_NAME_ENTRY *EFIAPI HandleParsingFindGuidEntry(IN CONST EFI_GUID *Guid);
// A new pool copy of Guid's name in the best of Language, the platform language and the package's first
// language; NULL when no table knows the GUID. The caller frees it.
CHAR16 *EFIAPI HandleParsingGuidName(IN CONST EFI_GUID *Guid, IN CONST CHAR8 *Language OPTIONAL);
// The GUID whose name equals Name without regard to case (emulator table, protocol table, registered names):
// *Guid points at the table's own GUID. EFI_NOT_FOUND (with *Guid NULL) when no name matches.
EFI_STATUS EFIAPI HandleParsingGuidFromName(IN CONST CHAR16 *Name, IN CONST CHAR8 *Language OPTIONAL,
                                            OUT CONST EFI_GUID **Guid);
// Adds Name for Guid to the lookups until the shell ends; EFI_ACCESS_DENIED when Guid already has a name.
EFI_STATUS EFIAPI HandleParsingRegisterGuidName(IN CONST EFI_GUID *Guid, IN CONST CHAR16 *Name);
// What the instance of protocol Guid on TheHandle shows, as a new pool text the caller frees; NULL when the
// protocol's row has no dump or there is nothing to show.
CHAR16 *EFIAPI HandleParsingDumpProtocol(IN EFI_HANDLE TheHandle, IN CONST EFI_GUID *Guid, IN BOOLEAN Verbose);
// Every GUID of the tables (emulator, protocol, registered, duplicates included) copied to Guids. When *Count is
// smaller than that number, EFI_BUFFER_TOO_SMALL with the number in *Count; else *Count is the number written.
EFI_STATUS EFIAPI HandleParsingListAllGuids(OUT EFI_GUID *Guids OPTIONAL, IN OUT UINTN *Count);

// A handle's relations to a driver and/or a controller, as bits.
using HANDLE_RELATION = UINTN;
inline constexpr HANDLE_RELATION HandleRelationImage = 0x002;
inline constexpr HANDLE_RELATION HandleRelationDriverBinding = 0x004;
inline constexpr HANDLE_RELATION HandleRelationDeviceDriver = 0x008;
inline constexpr HANDLE_RELATION HandleRelationBusDriver = 0x010;
inline constexpr HANDLE_RELATION HandleRelationDriverConfiguration = 0x020;
inline constexpr HANDLE_RELATION HandleRelationDriverDiagnostics = 0x040;
inline constexpr HANDLE_RELATION HandleRelationComponentName = 0x080;
inline constexpr HANDLE_RELATION HandleRelationDevice = 0x100;
inline constexpr HANDLE_RELATION HandleRelationParent = 0x200;
inline constexpr HANDLE_RELATION HandleRelationController = 0x400;
inline constexpr HANDLE_RELATION HandleRelationChild = 0x800;

// Every handle of the database with its relations to DriverBindingHandle and/or ControllerHandle (at least one
// given), in two pool arrays of *HandleCount entries that the caller frees.
EFI_STATUS EFIAPI HandleParsingClassifyHandles(IN EFI_HANDLE DriverBindingHandle OPTIONAL,
                                               IN EFI_HANDLE ControllerHandle OPTIONAL, OUT UINTN *HandleCount,
                                               OUT EFI_HANDLE **HandleBuffer, OUT HANDLE_RELATION **HandleType);
// The handles whose relations hold every bit of Mask, in database order, in a pool array ended by NULL when
// MatchingHandleBuffer is given. EFI_NOT_FOUND when none; EFI_INVALID_PARAMETER for a bit outside 0xFFE, or the
// child bit without a driver.
EFI_STATUS EFIAPI HandleParsingMatchRelations(IN EFI_HANDLE DriverBindingHandle OPTIONAL,
                                              IN EFI_HANDLE ControllerHandle OPTIONAL, IN HANDLE_RELATION Mask,
                                              OUT UINTN *MatchingHandleCount,
                                              OUT EFI_HANDLE **MatchingHandleBuffer OPTIONAL);
// The child controllers the bus drivers of ControllerHandle created, in order of discovery (the first
// *MatchingHandleCount entries of the pool array); EFI_NOT_FOUND when no driver manages the controller.
EFI_STATUS EFIAPI HandleParsingChildControllers(IN EFI_HANDLE ControllerHandle, OUT UINTN *MatchingHandleCount,
                                                OUT EFI_HANDLE **MatchingHandleBuffer OPTIONAL);

// Every handle that carries Protocol (every handle of the database for NULL), in the firmware's order, in a
// pool array ended by a NULL entry that the caller frees; NULL when there is none or memory runs out.
EFI_HANDLE *EFIAPI HandleParsingHandlesWithProtocol(IN CONST EFI_GUID *ProtocolGuid OPTIONAL);
// Every handle that carries any of the NULL-ended ProtocolGuids, each once, in the same form.
EFI_HANDLE *EFIAPI HandleParsingHandlesWithProtocols(IN CONST EFI_GUID *CONST *ProtocolGuids);

// The shell's handle numbers: from 1 in the firmware's order, never reused while the shell runs.
EFI_STATUS EFIAPI HandleParsingBuildIndexList();
// The live handle with number Index, else NULL.
EFI_HANDLE EFIAPI HandleParsingHandleFromIndex(IN UINTN Index);
// The number of a live handle (a new one for a handle not numbered yet), else 0.
UINTN EFIAPI HandleParsingIndexOfHandle(IN EFI_HANDLE Handle);

// The best of Language, the platform language and the first of SupportedLanguages (RFC 4646 codes), as a new
// pool string the caller frees; NULL when none fits.
CHAR8 *EFIAPI HandleParsingPickLanguage(IN CONST CHAR8 *SupportedLanguages, IN CONST CHAR8 *Language OPTIONAL);
// The name the driver on DriverHandle gives itself (its own string: not to be freed or kept), or NULL.
CHAR16 *EFIAPI HandleParsingDriverName(IN EFI_HANDLE DriverHandle, IN CONST CHAR8 *Language OPTIONAL);
// The name the driver on DriverHandle gives ControllerHandle (or its child ChildHandle): the newer component
// name protocol when the driver carries it, else the older one. The driver's own string, or NULL.
CHAR16 *EFIAPI HandleParsingControllerName(IN EFI_HANDLE DriverHandle, IN EFI_HANDLE ControllerHandle,
                                           IN EFI_HANDLE ChildHandle OPTIONAL, IN CONST CHAR8 *Language OPTIONAL);
// The user-interface name of the firmware-volume file that Node (a media firmware-file node) names, read from the
// volume on Device, as a new pool string; NULL for another node or when the volume cannot give it.
CHAR16 *EFIAPI HandleParsingVolumeFileName(IN CONST EFI_DEVICE_PATH_PROTOCOL *Node, IN EFI_HANDLE Device);

// Gives back the string package, the registered names and the handle numbers when the shell ends.
EFI_STATUS EFIAPI HandleParsingLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
