// The names of the protocols and GUIDs the shell knows, with their GUIDs in a fixed order, and the string package
// built from them at compile time. Rows that share a GUID are a protocol's names before and after a renaming;
// lookups by GUID find the earlier one.
#include <Library/HiiPackageBuilder.h>

#include "GuidNameTable.h"
#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// A table row as it is written by hand. Rows are read twice during compilation: BuildNameStrings
// turns the name into a string of the package, and BuildEntries turns the same row into a
// GUID_NAME_ENTRY with the string's id, the address of the GUID and the dump function. A row
// stores no id, because its place in the array decides it. Inserting a row shifts the ids of the
// rows below it, and both builders follow, since they count with the same index.
struct KNOWN_GUID_NAME {
  // Points to a literal that is read while the package is built; the finished entries carry the
  // string's id instead. A name does not identify a row: Pcd stands in two rows with different
  // GUIDs.
  const CHAR16 *Name;
  // Held by value because BuildEntries hands out its address. The address lies in a constant array
  // and stays valid while the image is loaded, so finished entries point here without a copy.
  // HandleParsingReleaseNames frees the GUIDs of registered names, which are pool copies; these
  // are not pool memory and must never reach PoolFree.
  EFI_GUID Guid;
  // Stays null in a row that gives just a name and a GUID, as WinNTThunk does. The null is carried
  // into the finished entry, so code that calls through an entry has to test it first. A function
  // placed here takes the handle and the verbose flag, and may return null when it has nothing to
  // show, as GraphicsOutputProtocolDump does for a handle without the protocol.
  DUMP_PROTOCOL_INFO DumpFunction = nullptr;
};

// Protocols of a platform emulator.
constexpr KNOWN_GUID_NAME kEmulatorNames[] = {
    {u"WinNTThunk", GuidFromText("58c518b1-76f3-11d4-bcea-0080c73c8881")},
    {u"WinNTDriverIO", GuidFromText("96eb4ad6-a32a-11d4-bcfd-0080c73c8881")},
    {u"WinNTSerialPort", GuidFromText("0c95a93d-a006-11d4-bcfa-0080c73c8881")},
};

// Order matters where a GUID occurs twice: 47c7b221-c42a-11d2-8e57-00a0c969723b is found as
// ShellEnvironment2, not ShellEnvironment, and the GUID of SmmCpu and MmCpu is found as SmmCpu. A
// further name for a known GUID therefore goes below the row that should keep winning. A new row
// also needs kProtocolGuidCount raised by one, and its id must still lie below STR_DUMP_FIRST; the
// assertions further down stop the build otherwise.
constexpr KNOWN_GUID_NAME kProtocolNames[] = {
    {u"LoadedImage", GuidFromText("5b1b31a1-9562-11d2-8e3f-00a0c969723b"), LoadedImageProtocolDump},
    {u"DevicePath", GuidFromText("09576e91-6d3f-11d2-8e39-00a0c969723b"), DevicePathProtocolDump},
    {u"ImageDevicePath", GuidFromText("bc62157e-3e33-4fec-9920-2d3b36d750df"), LoadedImageDevicePathProtocolDump},
    {u"DevicePathUtilities", GuidFromText("0379be4e-d706-437d-b037-edb82fb772a4")},
    {u"DevicePathToText", GuidFromText("8b843e20-8132-4852-90cc-551a4e4a7f1c")},
    {u"DevicePathFromText", GuidFromText("05c99a21-c70f-4ad2-8a5f-35df3343f51e")},
    {u"DevicePathPCAnsi", GuidFromText("e0c14753-f9be-11d2-9a0c-0090273fc14d")},
    {u"DevicePathVT100", GuidFromText("dfa66065-b419-11d3-9a2d-0090273fc14d")},
    {u"DevicePathVT100+", GuidFromText("7baec70b-57e0-4c76-8e87-2f9e28088343")},
    {u"DevicePathVTUTF8", GuidFromText("ad15a0d6-8bec-4acf-a073-d01de77e2d88")},
    {u"DriverBinding", GuidFromText("18a031ab-b443-4d1a-a5c0-0c09261e9f71")},
    {u"PlatformOverride", GuidFromText("6b30c738-a391-11d4-9a3b-0090273fc14d")},
    {u"BusSpecificDriverOverride", GuidFromText("3bc1b285-8a15-4a82-aabf-4d7d13fb3265"),
     BusSpecificDriverOverrideProtocolDump},
    {u"DriverDiagnostics", kDriverDiagnosticsGuid},
    {u"DriverDiagnostics2", kDriverDiagnostics2Guid},
    {u"ComponentName", GuidFromText("107a772c-d5e1-11d4-9a46-0090273fc14d")},
    {u"ComponentName2", GuidFromText("6a7a5cff-e8d9-4f70-bada-75ab3025ce14")},
    {u"PlatformtoDriverConfiguration", GuidFromText("642cd590-8059-4c0a-a958-c5ec07d23c4b")},
    {u"SupportedEfiSpecVersion", GuidFromText("5c198761-16a8-4e69-972c-89d67954f81d"), SupportedSpecVersionDump},
    {u"SimpleTextIn", GuidFromText("387477c1-69c7-11d2-8e39-00a0c969723b")},
    {u"SimpleTextInEx", GuidFromText("dd9e7534-7762-4698-8c14-f58517a625aa")},
    {u"SimpleTextOut", GuidFromText("387477c2-69c7-11d2-8e39-00a0c969723b"), SimpleTextOutProtocolDump},
    {u"SimplePointer", GuidFromText("31878c87-0b75-11d5-9a4f-0090273fc14d")},
    {u"AbsolutePointer", GuidFromText("8d59d32b-c655-4ae9-9b15-f25904992a43")},
    {u"SerialIO", GuidFromText("bb25cf6f-f1d4-11d2-9a0c-0090273fc1fd")},
    {u"GraphicsOutput", GuidFromText("9042a9de-23dc-4a38-96fb-7aded080516a"), GraphicsOutputProtocolDump},
    {u"EDIDDiscovered", GuidFromText("1c0c34f6-d380-41fa-a049-8ad06c1a66aa"), EdidDiscoveredProtocolDump},
    {u"EDIDActive", GuidFromText("bd8c1056-9f36-44ec-92a8-a6337f817986"), EdidActiveProtocolDump},
    {u"EDIDOverride", GuidFromText("48ecb431-fb72-45c0-a922-f458fe040bd5")},
    {u"ConsoleIn", GuidFromText("d3b36f2b-d551-11d4-9a46-0090273fc14d")},
    {u"ConsoleOut", GuidFromText("d3b36f2c-d551-11d4-9a46-0090273fc14d")},
    {u"StdErr", GuidFromText("d3b36f2d-d551-11d4-9a46-0090273fc14d")},
    {u"LoadFile", GuidFromText("56ec3091-954c-11d2-8e3f-00a0c969723b")},
    {u"LoadFile2", GuidFromText("4006c0c1-fcb3-403e-996d-4a6c8724e06d")},
    {u"SimpleFileSystem", GuidFromText("964e5b22-6459-11d2-8e39-00a0c969723b")},
    {u"TapeIO", GuidFromText("1e93e633-d65a-459e-ab84-93d9ec266d18")},
    {u"DiskIO", GuidFromText("ce345171-ba0b-11d2-8e4f-00a0c969723b")},
    {u"BlockIO", GuidFromText("964e5b21-6459-11d2-8e39-00a0c969723b"), BlockIoProtocolDump},
    {u"UnicodeCollation", GuidFromText("1d85cd7f-f43d-11d2-9a0c-0090273fc14d")},
    {u"UnicodeCollation2", GuidFromText("a4c751fc-23ae-4c3e-92e9-4964cf63f349")},
    {u"PCIRootBridgeIO", GuidFromText("2f707ebb-4a1a-11d4-9a38-0090273fc14d"), PciRootBridgeIoProtocolDump},
    {u"PCIIO", GuidFromText("4cf5b200-68b8-4ca5-9eec-b23e3f50029a"), PciIoProtocolDump},
    {u"SCSIPassThru", GuidFromText("a59e8fcf-bda0-43bb-90b1-d3732eca5877")},
    {u"SCSIIO", GuidFromText("932f47e6-2362-4002-803e-3cd54b138f85")},
    {u"ExtendedSCSIPassThru", GuidFromText("143b7632-b81b-4cb7-abd3-b625a5b9bffe")},
    {u"iSCSIInitiatorName", GuidFromText("59324945-ec44-4c0d-b1cd-9db139df070c")},
    {u"USBIO", GuidFromText("2b2f68d6-0cd2-44cf-8e8b-bba20b1b5b75"), UsbIoProtocolDump},
    {u"USBHostControler", GuidFromText("f5089266-1aa0-4953-97d8-562f8a73b519")},
    {u"USBHostController2", GuidFromText("3e745226-9818-45b6-a2ac-d7cd0e8ba2bc")},
    {u"DebugSupport", GuidFromText("2755590c-6f3c-42fa-9ea4-a3ba543cda25"), DebugSupportProtocolDump},
    {u"DebugPort", GuidFromText("eba4e8d2-3858-41ec-a281-2647ba9660d0")},
    {u"Decompress", GuidFromText("d8117cfe-94a6-11d4-9a3a-0090273fc14d")},
    {u"AcpiTable", GuidFromText("ffe06bdd-6107-46a6-7bb2-5a9c7ec5275c")},
    {u"EBCInterpreter", GuidFromText("13ac6dd1-73d0-11d4-b06b-00aa00bd6de7")},
    {u"SimpleNetwork", GuidFromText("a19832b9-ac25-11d3-9a2d-0090273fc14d")},
    {u"NetworkInterfaceIdentifier", GuidFromText("e18541cd-f755-4f73-928d-643c8a79b229")},
    {u"NetworkInterfaceIdentifier31", GuidFromText("1aced566-76ed-4218-bc81-767f1f977a89")},
    {u"PXEBaseCode", GuidFromText("03c4e603-ac28-11d3-9a2d-0090273fc14d")},
    {u"PXECallback", GuidFromText("245dca21-fb7b-11d3-8f01-00a0c969723b")},
    {u"BIS", GuidFromText("0b64aab0-5429-11d4-9816-00a0c91fadcf")},
    {u"ManagedNetworkServiceBinding", GuidFromText("f36ff770-a7e1-42cf-9ed2-56f0f271f44c")},
    {u"ManagedNetwork", GuidFromText("7ab33a91-ace5-4326-b572-e7ee33d39f16")},
    {u"ARPServiceBinding", GuidFromText("f44c00ee-1f2c-4a00-aa09-1c9f3e0800a3")},
    {u"ARP", GuidFromText("f4b427bb-ba21-4f16-bc4e-43e416ab619c")},
    {u"DHCPv4ServiceBinding", GuidFromText("9d9a39d8-bd42-4a73-a4d5-8ee94be11380")},
    {u"DHCPv4", GuidFromText("8a219718-4ef5-4761-91c8-c0f04bda9e56")},
    {u"TCPv4ServiceBinding", GuidFromText("00720665-67eb-4a99-baf7-d3c33a1c7cc9")},
    {u"TCPv4", GuidFromText("65530bc7-a359-410f-b010-5aadc7ec2b62")},
    {u"IPv4ServiceBinding", GuidFromText("c51711e7-b4bf-404a-bfb8-0a048ef1ffe4")},
    {u"IPv4", GuidFromText("41d94cd2-35b6-455a-8258-d4e51334aadd")},
    {u"IPv4Config", GuidFromText("3b95aa31-3793-434b-8667-c8070892e05e")},
    {u"IPv4Config2", GuidFromText("5b446ed1-e30b-4faa-871a-3654eca36080")},
    {u"UDPv4ServiceBinding", GuidFromText("83f01464-99bd-45e5-b383-af6305d8e9e6")},
    {u"UDPv4", GuidFromText("3ad9df29-4501-478d-b1f8-7f7fe70e50f3")},
    {u"MTFTPv4ServiceBinding", GuidFromText("2fe800be-8f01-4aa6-946b-d71388e1833f")},
    {u"MTFTPv4", GuidFromText("78247c57-63db-4708-99c2-a8b4a9a61f6b")},
    {u"AuthenticationInfo", GuidFromText("7671d9d0-53db-4173-aa69-2327f21f0bc7")},
    {u"HashServiceBinding", GuidFromText("42881c98-a4f3-44b0-a39d-dfa18667d8cd")},
    {u"Hash", GuidFromText("c5184932-dba5-46db-a5ba-cc0bda9c1435")},
    {u"HIIFont", GuidFromText("e9ca4775-8657-47fc-97e7-7ed65a084324")},
    {u"HIIString", GuidFromText("0fd96974-23aa-4cdc-b9cb-98d17750322a")},
    {u"HIIImage", GuidFromText("31a6406a-6bdf-4e46-b2a2-ebaa89c40920")},
    {u"HIIDatabase", GuidFromText("ef9fc172-a1b2-4693-b327-6d32fc416042")},
    {u"HIIConfigRouting", GuidFromText("587e72d7-cc50-4f79-8209-ca291fc1a10f")},
    {u"HIIConfigAccess", GuidFromText("330d4706-f2a0-4e4f-a369-b66fa8d54385")},
    {u"HIIFormBrowser2", GuidFromText("b9d4c360-bcfb-4f9b-9298-53c136982258")},
    {u"DriverFamilyOverride", GuidFromText("b1ee129e-da36-4181-91f8-04a4923766a7")},
    {u"Pcd", GuidFromText("11b34006-d85b-4d0a-a290-d5a571310ef7")},
    {u"Tcg", GuidFromText("f541796d-a62e-4954-a775-9584f61b9cdd")},
    {u"HiiPackageList", GuidFromText("6a1ee763-d47a-43b4-aabe-ef1de2ab56fc")},
    {u"ShellInterface", GuidFromText("47c7b223-c42a-11d2-8e57-00a0c969723b")},
    {u"ShellEnvironment2", GuidFromText("47c7b221-c42a-11d2-8e57-00a0c969723b")},
    {u"ShellEnvironment", GuidFromText("47c7b221-c42a-11d2-8e57-00a0c969723b")},
    {u"DeviceIO", GuidFromText("af6ac311-84c3-11d2-8e3c-00a0c969723b")},
    {u"UGADraw", GuidFromText("982c298b-f4fa-41cb-b838-77aa688fb839")},
    {u"UGAIO", GuidFromText("61a4d49e-6f68-4f1b-b922-a86eed0b07a2")},
    {u"EFISystemPartition", GuidFromText("c12a7328-f81f-11d2-ba4b-00a0c93ec93b")},
    {u"LegacyMBR", GuidFromText("024dee41-33e7-11d3-9d69-0008c781f39f")},
    {u"DriverConfiguration", kDriverConfigurationGuid},
    {u"DriverConfiguration2", kDriverConfiguration2Guid},
    {u"ISAIO", GuidFromText("7ee2bd44-3da0-11d4-9a38-0090273fc14d")},
    {u"ISAACPI", GuidFromText("64a892dc-5561-4536-92c7-799bfc183355")},
    {u"FileInfo", GuidFromText("09576e92-6d3f-11d2-8e39-00a0c969723b")},
    {u"FileSystemInfo", GuidFromText("09576e93-6d3f-11d2-8e39-00a0c969723b")},
    {u"EFIGlobalVariable", GuidFromText("8be4df61-93ca-11d2-aa0d-00e098032b8c")},
    {u"Ip6ServiceBinding", GuidFromText("ec835dd3-fe0f-617b-a621-b350c3e13388")},
    {u"Ip6", GuidFromText("2c8759d5-5c2d-66ef-925f-b66c101957e2")},
    {u"Ip6Config", GuidFromText("937fe521-95ae-4d1a-8929-48bcd90ad31a")},
    {u"Mtftp6ServiceBinding", GuidFromText("d9760ff3-3cca-4267-80f9-7527fafa4223")},
    {u"Mtftp6", GuidFromText("bf0a78ba-ec29-49cf-a1c9-7ae54eab6a51")},
    {u"Dhcp6ServiceBinding", GuidFromText("9fb9a8a1-2f4a-43a6-889c-d0f7b6c47ad5")},
    {u"Dhcp6", GuidFromText("87c8bad7-0595-4053-8297-dede395f5d5b")},
    {u"Udp6ServiceBinding", GuidFromText("66ed4721-3c98-4d3e-81e3-d03dd39a7254")},
    {u"Udp6", GuidFromText("4f948815-b4b9-43cb-8a33-90e060b34955")},
    {u"Tcp6ServiceBinding", GuidFromText("ec20eb79-6c1a-4664-9a0d-d2e4cc16d664")},
    {u"Tcp6", GuidFromText("46e44855-bd60-4ab7-ab0d-a679b9447d77")},
    {u"VlanConfig", GuidFromText("9e23d768-d2f3-4366-9fc3-3a7aba864374")},
    {u"Eap", GuidFromText("5d9f96db-e731-4caa-a00d-72e187cd7762")},
    {u"EapManagement", GuidFromText("bb62e663-625d-40b2-a088-bbe83623a245")},
    {u"Ftp4ServiceBinding", GuidFromText("0faaecb1-226e-4782-aace-7db9bcbf4daf")},
    {u"Ftp4", GuidFromText("eb338826-681b-4295-b356-2b364c757b09")},
    {u"IpSecConfig", GuidFromText("ce5e5929-c7a3-4602-ad9e-c9daf94ebfcf")},
    {u"DriverHealth", GuidFromText("2a534210-9280-41d8-ae79-cada01a2b127")},
    {u"DeferredImageLoad", GuidFromText("15853d7c-3ddf-43e0-a1cb-ebf85b8f872c")},
    {u"UserCredential", GuidFromText("71ee5e94-65b9-45d5-821a-3a4d86cfe6be")},
    {u"UserManager", GuidFromText("6fd5b00c-d426-4283-9887-6cf5cf1cb1fe")},
    {u"AtaPassThru", GuidFromText("1d3de7f0-0807-424f-aa69-11a54e19a46f")},
    {u"FirmwareManagement", GuidFromText("86c77a67-0b97-4633-a187-49104d06685c"), FirmwareManagementProtocolDump},
    {u"IpSec", GuidFromText("dfb386f7-e100-43ad-9c9a-ed90d08a5e12")},
    {u"IpSec2", GuidFromText("a3979e64-ace8-4ddc-bc07-4d66b8fd0977")},
    {u"Kms", GuidFromText("ec3a978d-7c4e-48fa-9abe-6ad91cc8f811")},
    {u"BlockIo2", GuidFromText("a77b2472-e282-4e9f-a245-c2c0e27bbcc1")},
    {u"StorageSecurityCommand", GuidFromText("c88b0b6d-0dfc-49a7-9cb4-49074b4c3a78")},
    {u"UserCredential2", GuidFromText("e98adb03-b8b9-4af8-ba20-26e9114cbce5")},
    {u"DiskIO2", GuidFromText("151c8eae-7f2c-472c-9e54-9828194f6a88")},
    {u"AdapterInfo", GuidFromText("e5dd1403-d622-c24e-8488-c71b17f5e802"), AdapterInformationDump},
    {u"TlsServiceBinding", GuidFromText("952cb795-ff36-48cf-a249-4df486d6ab8d")},
    {u"Tls", GuidFromText("00ca959f-6cfa-4db1-95bc-e46c47514390")},
    {u"TlsConfiguration", GuidFromText("1682fe44-bd7a-4407-b7c7-dca37ca3922d")},
    {u"SupplicantServiceBinding", GuidFromText("45bcd98e-59ad-4174-9546-344a07485898")},
    {u"Supplicant", GuidFromText("54fcc43e-aa89-4333-9a85-cdea24051e9e")},
    {u"WiFi2", GuidFromText("1b0fb9bf-699d-4fdd-a7c3-2546681bf63b")},
    {u"RamDisk", GuidFromText("ab38a0df-6873-44a9-87e6-d4eb56148449")},
    {u"HiiImageDecoder", GuidFromText("9e66f251-727c-418c-bfd6-c2b4252818ea")},
    {u"HiiImageEx", GuidFromText("1a1241e6-8f19-41a9-bc0e-e8ef39e06546")},
    {u"SdMmcPassThru", GuidFromText("716ef0d9-ff83-4a69-81e9-518bd39a8e70")},
    {u"EraseBlock", GuidFromText("95a9a93e-a86e-4926-aaef-9918e772d987")},
    {u"BluetoothAttribute", GuidFromText("898890e9-84b2-4f3a-8c58-d8577813e0ac")},
    {u"BluetoothAttributeServiceBinding", GuidFromText("5639867a-8c8e-408d-ac2f-4b61bdc0bbbb")},
    {u"BluetoothLeConfig", GuidFromText("8f76da58-1f99-4275-a4ec-4756515b1ce8")},
    {u"UfsDeviceConfig", GuidFromText("b81bfab0-0eb3-4cf9-8465-7fa986361664")},
    {u"HttpBootCallback", GuidFromText("ba23b311-343d-11e6-9185-5820b1d65299")},
    {u"ResetNotification", GuidFromText("9da34ae0-eaf9-4bbf-8ec3-fd60226c44be")},
    {u"PartitionInfo", GuidFromText("8cf2f62c-bc9b-4821-808d-ec9ec421a1a0"), PartitionInfoProtocolDump},
    {u"HiiPopup", GuidFromText("4311edc0-6054-46d4-9e40-893ea952fccc")},
    {u"IdeControllerInit", GuidFromText("a1e37052-80d9-4e65-a317-3e9a55c43ec9")},
    {u"DiskInfo", GuidFromText("d432a67f-14dc-484b-b3bb-3f0291849327")},
    {u"BdsArch", GuidFromText("665e3ff6-46cc-11d4-9a38-0090273fc14d")},
    {u"CpuArch", GuidFromText("26baccb1-6f42-11d4-bce7-0080c73c8881")},
    {u"MetronomeArch", GuidFromText("26baccb2-6f42-11d4-bce7-0080c73c8881")},
    {u"MonotonicCounterArch", GuidFromText("1da97072-bddc-4b30-99f1-72a0b56fff2a")},
    {u"RealTimeClockArch", GuidFromText("27cfac87-46cc-11d4-9a38-0090273fc14d")},
    {u"ResetArch", GuidFromText("27cfac88-46cc-11d4-9a38-0090273fc14d")},
    {u"RuntimeArch", GuidFromText("b7dfb4e1-052f-449f-87be-9818fc91b733")},
    {u"SecurityArch", GuidFromText("a46423e3-4617-49f1-b9ff-d1bfa9115839")},
    {u"TimerArch", GuidFromText("26baccb3-6f42-11d4-bce7-0080c73c8881")},
    {u"VariableWriteArch", GuidFromText("6441f818-6362-4e44-b570-7dba31dd2453")},
    {u"VariableArch", GuidFromText("1e5668e2-8481-11d4-bcf1-0080c73c8881")},
    {u"SecurityPolicy", GuidFromText("78e4d245-cd4d-4a05-a2ba-4743e86cfcab")},
    {u"WatchdogTimerArch", GuidFromText("665e3ff5-46cc-11d4-9a38-0090273fc14d")},
    {u"StatusCodeRuntime", GuidFromText("d2b2b828-0826-48a7-b3df-983c006024f0")},
    {u"SmbusHc", GuidFromText("e49d33ed-513d-4634-b698-6f55aa751c1b")},
    {u"FirmwareVolume2", GuidFromText("220e73b6-6bdb-4413-8405-b974b108619a")},
    {u"FirmwareVolumeBlock", GuidFromText("8f644fa9-e850-4db1-9ce2-0b44698e8da4")},
    {u"CapsuleArch", GuidFromText("5053697e-2cbc-4819-90d9-0580deee5754")},
    {u"MpService", GuidFromText("3fdda605-a76e-4f46-ad29-12f4531b3d08")},
    {u"PciHostBridgeResourceAllocation", GuidFromText("cf8034be-6768-4d8b-b739-7cce683a9fbe")},
    {u"PciPlatform", GuidFromText("07d75280-27d4-4d69-90d0-5643e238b341")},
    {u"PciOverride", GuidFromText("b5b35764-460c-4a06-99fc-77a17c1b5ceb")},
    {u"PciEnumerationComplete", GuidFromText("30cfe3e7-3de1-4586-be20-deaba1b3b793")},
    {u"IncompatiblePciDeviceSupport", GuidFromText("eb23f55a-7863-4ac2-8d3d-956535de0375")},
    {u"PciHotPlugInit", GuidFromText("aa0e8bc1-dabc-46b0-a844-37b8169b2bea")},
    {u"PciHotPlugRequest", GuidFromText("19cb87ab-2cb9-4665-8360-ddcf6054f79d")},
    {u"Smbios", GuidFromText("03583ff6-cb36-4940-947e-b9b39f4afaf7")},
    {u"S3SaveState", GuidFromText("e857caf6-c046-45dc-be3f-ee0765fba887")},
    {u"S3SmmSaveState", GuidFromText("320afe62-e593-49cb-a9f1-d4c2f4af014c")},
    {u"RscHandler", GuidFromText("86212936-0e76-41c8-a03a-2af2fc1c39e2")},
    {u"SmmRscHandler", GuidFromText("2ff29fa7-5e80-4ed9-b380-017d3c554ff4")},
    {u"AcpiSdt", GuidFromText("eb97088e-cfdf-49c6-be4b-d906a5b20e86")},
    {u"Sio", GuidFromText("215fdd18-bd50-4feb-890b-58ca0b4739e9")},
    {u"SmmCpuIo2", GuidFromText("3242a9d8-ce70-4aa0-955d-5e7b140de4d2")},
    {u"SmmBase2", GuidFromText("f4ccbfb7-f6e0-47fd-9dd4-10a8f150c191")},
    {u"SmmAccess2", GuidFromText("c2702b74-800c-4131-8746-8fb5b89ce4ac")},
    {u"SmmControl2", GuidFromText("843dc720-ab1e-42cb-9357-8a0078f3561b")},
    {u"SmmConfig", GuidFromText("26eeb3de-b689-492e-80f0-be8bd7da4ba7")},
    {u"SmmReadyToLock", GuidFromText("47b7fa8c-f4bd-4af6-8200-333086f0d2c8")},
    {u"DxeSmmReadyToLock", GuidFromText("60ff8964-e906-41d0-afed-f241e974e08e")},
    {u"SmmCommunication", GuidFromText("c68ed8e2-9dc6-4cbd-9d94-db65acc5c332")},
    {u"SmmStatusCode", GuidFromText("6afd2b77-98c1-4acd-a6f9-8a9439de0fb1")},
    {u"SmmCpu", GuidFromText("eb346b97-975f-4a9f-8b22-f8e92bb3d569")},
    {u"SmmPCIRootBridgeIO", GuidFromText("8bc1714d-ffcb-41c3-89dc-6c74d06d98ea")},
    {u"SmmSwDispatch2", GuidFromText("18a3c6dc-5eea-48c8-a1c1-b53389f98999")},
    {u"SmmSxDispatch2", GuidFromText("456d2859-a84b-4e47-a2ee-3276d886997d")},
    {u"SmmPeriodicTimerDispatch2", GuidFromText("4cec368e-8e8e-4d71-8be1-958c45fc8a53")},
    {u"SmmUsbDispatch2", GuidFromText("ee9b8d90-c5a6-40a2-bde2-52558d33ccfa")},
    {u"SmmGpiDispatch2", GuidFromText("25566b03-b577-4cbf-958c-ed663ea24380")},
    {u"SmmStandbyButtonDispatch2", GuidFromText("7300c4a1-43f2-4017-a51b-c81a7f40585b")},
    {u"SmmPowerButtonDispatch2", GuidFromText("1b1183fa-1823-46a7-8872-9c578755409d")},
    {u"SmmIoTrapDispatch2", GuidFromText("58dc368d-7bfa-4e77-abbc-0e29418df930")},
    {u"Pcd", GuidFromText("13a3f0f6-264a-3ef0-f2e0-dec512342f34")},
    {u"FirmwareVolumeBlock2", GuidFromText("8f644fa9-e850-4db1-9ce2-0b44698e8da4")},
    {u"CpuIo2", GuidFromText("ad61f191-ae5f-4c0e-b9fa-e869d288c64f")},
    {u"LegacyRegion2", GuidFromText("70101eaf-0085-440c-b356-8ee36fef24f0")},
    {u"SalMcaInitPmi", GuidFromText("b60dc6e8-3b6f-11d5-af09-00a0c944a05b")},
    {u"ExtendedSalBootService", GuidFromText("de0ee9a4-3c7a-44f2-b78b-e3ccd69c3af7")},
    {u"ExtendedSalBaseIoServices", GuidFromText("5aea42b5-31e1-4515-bc31-b8d5257565a6")},
    {u"ExtendedSalStallServices", GuidFromText("53a58d06-ac27-4d8c-b5e9-f08a80654170")},
    {u"ExtendedSalRtcServices", GuidFromText("7e97a470-efdb-4d02-8fce-6190d27ba296")},
    {u"ExtendedSalVariableServices", GuidFromText("4ecb6c53-c641-4370-8cb2-3b0e496e8378")},
    {u"ExtendedSalMtcServices", GuidFromText("899afd18-75e8-408b-a41a-6e2e7ecdf454")},
    {u"ExtendedSalResetServices", GuidFromText("7d019990-8ce1-46f5-a776-3c5198676aa0")},
    {u"ExtendedSalStatusCodeServices", GuidFromText("00dbd91d-55e9-420f-9639-5e9f8437b44f")},
    {u"ExtendedSalFvBlockServices", GuidFromText("a2271df1-bba3-4f1d-b12d-b521879573e5")},
    {u"ExtendedSalMpServices", GuidFromText("697d81a2-cf18-4dc0-9e0d-06113b618a3f")},
    {u"ExtendedSalPalServices", GuidFromText("e1cd9d21-0fc2-438d-9703-04e66d961e57")},
    {u"ExtendedSalBaseServices", GuidFromText("d9e9fa06-0fe0-41c3-96fb-83425a3394f8")},
    {u"ExtendedSalMcaServices", GuidFromText("2a591128-6cc7-42b1-8af0-58933b682dbb")},
    {u"ExtendedSalPciServices", GuidFromText("a46b1a31-ad66-4905-92f6-2b4659dc3063")},
    {u"ExtendedSalCacheServices", GuidFromText("0edc9494-2743-4ba5-8818-0aef5213f188")},
    {u"ExtendedSalMcaLogServices", GuidFromText("cb3fd86e-38a3-4c03-9a5c-90cfa3a2ab7a")},
    {u"Security2Arch", GuidFromText("94ab2f58-1438-4ef1-9152-18941a3a0e68")},
    {u"SmmEndOfDxe", GuidFromText("24e70042-d5c5-4260-8c39-0ad3aa32e93d")},
    {u"IsaHc", GuidFromText("bcdaf080-1bde-4e22-ae6a-43541e128ec4")},
    {u"IsaHcServiceBinding", GuidFromText("fad7933a-6c21-4234-a434-0a8a0d2b0781")},
    {u"SioControl", GuidFromText("b91978df-9fc1-427d-bb05-4c828455ca27")},
    {u"GetPcdInfo", GuidFromText("fd0f4478-0efd-461d-ba2d-e58c45fd5f5e")},
    {u"I2cMaster", GuidFromText("cd72881f-45b5-4feb-98c8-313da8117462")},
    {u"I2cIo", GuidFromText("b60a3e6b-18c4-46e5-a29a-c9a10665a28e")},
    {u"I2cEnumerate", GuidFromText("da8cd7c4-1c00-49e2-803e-5214e701894c")},
    {u"I2cHost", GuidFromText("a5aab9e3-c727-48cd-8bbf-427233854948")},
    {u"I2cBusConfigurationManagement", GuidFromText("55b71fb5-17c6-410e-b5bd-5fa2e3d4466b")},
    {u"Tcg2", GuidFromText("607f766c-7455-42be-930b-e4d76db2720f")},
    {u"Timestamp", GuidFromText("afbfde41-2e6e-4262-ba65-62b9236e5495")},
    {u"Rng", GuidFromText("3152bca5-eade-433d-862e-c01cdc291f44")},
    {u"NvmExpressPassThru", GuidFromText("52c78312-8edc-4233-98f2-1a1aa5e388a5")},
    {u"Hash2ServiceBinding", GuidFromText("da836f8d-217f-4ca0-99c2-1ca4e16077ea")},
    {u"Hash2", GuidFromText("55b1d734-c5e1-49db-9647-b16afb0e305b")},
    {u"BlockIoCrypto", GuidFromText("a00490ba-3f1a-4b4c-ab90-4fa99726a1e8")},
    {u"SmartCardReader", GuidFromText("2a4d1adf-21dc-4b81-a42f-8b8ee2380060")},
    {u"SmartCardEdge", GuidFromText("d317f29b-a325-4712-9bf1-c61954dc198c")},
    {u"UsbFunctionIo", GuidFromText("32d2963a-fe5d-4f30-b633-6e5dc55803cc")},
    {u"BluetoothHc", GuidFromText("b3930571-beba-4fc5-9203-9427242e6a43")},
    {u"BluetoothIoServiceBinding", GuidFromText("388278d3-7b85-42f0-aba9-fb4bfd69f5ab")},
    {u"BluetoothIo", GuidFromText("467313de-4e30-43f1-943e-323f89845db5")},
    {u"BluetoothConfig", GuidFromText("62960cf3-40ff-4263-a77c-dfdebd191b4b")},
    {u"RegularExpression", GuidFromText("b3f79d9a-436c-dc11-b052-cd85df524ce6")},
    {u"BootManagerPolicy", GuidFromText("fedf8e0c-e147-11e3-9903-b8e8562cbafa")},
    {u"ConfigKeywordHandler", GuidFromText("0a8badd5-03b8-4d19-b128-7b8f0edaa596")},
    {u"WiFi", GuidFromText("da55bc9b-45f8-4bb4-8719-5224f18a4d45")},
    {u"EapManagement2", GuidFromText("5e93c847-456d-40b3-a6b4-78b0c9cf7f20")},
    {u"EapConfiguration", GuidFromText("e5b58dbb-7688-44b4-97bf-5f1d4b7cc8db")},
    {u"Pkcs7Verify", GuidFromText("47889fb2-d671-4fab-a0ca-df0e44df70d6")},
    {u"Dns4ServiceBinding", GuidFromText("b625b186-e063-44f7-8905-6a74dc6f52b4")},
    {u"Dns4", GuidFromText("ae3d28cc-e05b-4fa1-a011-7eb55a3f1401")},
    {u"Dns6ServiceBinding", GuidFromText("7f1647c8-b76e-44b2-a565-f70ff19cd19e")},
    {u"Dns6", GuidFromText("ca37bc1f-a327-4ae9-828a-8c40d8506a17")},
    {u"HttpServiceBinding", GuidFromText("bdc8e6af-d9bc-4379-a72a-e0c4e75dae1c")},
    {u"Http", GuidFromText("7a59b29b-910b-4171-8242-a85a0df25b5b")},
    {u"HttpUtilities", GuidFromText("3e35c163-4074-45dd-431e-23989dd86b32")},
    {u"Rest", GuidFromText("0db48a36-4e54-ea9c-9b09-1ea5be3a660b")},
    {u"MmEndOfDxe", GuidFromText("24e70042-d5c5-4260-8c39-0ad3aa32e93d")},
    {u"MmIoTrapDispatch", GuidFromText("58dc368d-7bfa-4e77-abbc-0e29418df930")},
    {u"MmPowerButtonDispatch", GuidFromText("1b1183fa-1823-46a7-8872-9c578755409d")},
    {u"MmStandbyButtonDispatch", GuidFromText("7300c4a1-43f2-4017-a51b-c81a7f40585b")},
    {u"MmGpiDispatch", GuidFromText("25566b03-b577-4cbf-958c-ed663ea24380")},
    {u"MmUsbDispatch", GuidFromText("ee9b8d90-c5a6-40a2-bde2-52558d33ccfa")},
    {u"MmPeriodicTimerDispatch", GuidFromText("4cec368e-8e8e-4d71-8be1-958c45fc8a53")},
    {u"MmSxDispatch", GuidFromText("456d2859-a84b-4e47-a2ee-3276d886997d")},
    {u"MmSwDispatch", GuidFromText("18a3c6dc-5eea-48c8-a1c1-b53389f98999")},
    {u"MmPciRootBridgeIo", GuidFromText("8bc1714d-ffcb-41c3-89dc-6c74d06d98ea")},
    {u"MmCpu", GuidFromText("eb346b97-975f-4a9f-8b22-f8e92bb3d569")},
    {u"MmStatusCode", GuidFromText("6afd2b77-98c1-4acd-a6f9-8a9439de0fb1")},
    {u"DxeMmReadyToLock", GuidFromText("60ff8964-e906-41d0-afed-f241e974e08e")},
    {u"MmConfiguration", GuidFromText("26eeb3de-b689-492e-80f0-be8bd7da4ba7")},
    {u"MmReadyToLock", GuidFromText("47b7fa8c-f4bd-4af6-8200-333086f0d2c8")},
    {u"MmControl", GuidFromText("843dc720-ab1e-42cb-9357-8a0078f3561b")},
    {u"MmAccess", GuidFromText("c2702b74-800c-4131-8746-8fb5b89ce4ac")},
    {u"MmBase", GuidFromText("f4ccbfb7-f6e0-47fd-9dd4-10a8f150c191")},
    {u"MmCpuIo", GuidFromText("3242a9d8-ce70-4aa0-955d-5e7b140de4d2")},
    {u"MmRscHandler", GuidFromText("2ff29fa7-5e80-4ed9-b380-017d3c554ff4")},
    {u"MmCommunication", GuidFromText("c68ed8e2-9dc6-4cbd-9d94-db65acc5c332")},
    {u"ShellParameters", GuidFromText("752f3136-4e16-4fdc-a22a-e5f46812f4ca")},
    {u"Shell", GuidFromText("6302d008-7f9b-4f30-87ac-60c9fef5da4e")},
    {u"ShellDynamicCommand", GuidFromText("3c7200e9-005f-4ea4-87de-a3dfac8a27c3")},
    {u"GetPcdInfoProtocol", GuidFromText("5be40f57-fa68-4610-bbbf-e9c5fcdad365")},
};

// The array takes its length from its rows, while the builders and the string layout use the
// declared count. With a count too low the last rows would silently get no string and no entry;
// with one too high the builders would index past the array. The count covers real rows only, here
// three, and not the empty row that BuildEntries leaves at the end.
static_assert(sizeof(kEmulatorNames) / sizeof(kEmulatorNames[0]) == kEmulatorGuidCount);
// The same agreement for the protocol rows. This is the assertion that fails when a row is added
// or removed without a change to the count. Both names of a renamed protocol count, since each is
// a row with a string of its own.
static_assert(sizeof(kProtocolNames) / sizeof(kProtocolNames[0]) == kProtocolGuidCount);

// String 1 names the language; the names follow in table order, the emulator table first; the dumps' texts last.
constexpr EFI_STRING_ID kLanguageNameId = 1;
// Follows directly on the language name's id. With three emulator rows the ids run from 2 for
// WinNTThunk to 4 for WinNTSerialPort.
constexpr EFI_STRING_ID kFirstEmulatorNameId = 2;
// Derived from the emulator count, so a longer emulator table moves the protocol ids up by itself.
// With three emulator rows this is 2 + 3 = 5, the id of LoadedImage; DevicePath gets 6 and
// ImageDevicePath 7. Ids are thus no fixed numbers to be stored elsewhere: they hold for one build
// of the tables.
constexpr EFI_STRING_ID kFirstProtocolNameId = kFirstEmulatorNameId + kEmulatorGuidCount;

// Wraps the array so that BuildNameStrings can return it, since a function cannot return a bare
// array.
struct NAME_STRINGS {
  // One slot for the language name, then one for each emulator name, protocol name and dump text.
  // The sum has to match what BuildNameStrings fills. There is no closing empty slot as in
  // ENTRY_TABLE, because the string table is given the array itself, with its length.
  HiiBuild::StringEntry Entries[1 + kEmulatorGuidCount + kProtocolGuidCount + kDumpStringCount];
};

// Lays the strings out in four stretches, each starting where the one before it ends. Being
// consteval, it runs only in the compiler, so the running shell spends no time or pool memory on
// it, and an index outside an array is a build error instead of a bad read. Names get their ids
// from their position; dump texts bring their own.
consteval NAME_STRINGS BuildNameStrings() {
  // Starts from empty slots, which the steps below then fill without a gap: 1 slot, then
  // kEmulatorGuidCount, kProtocolGuidCount and kDumpStringCount of them.
  NAME_STRINGS Strings = {};
  // Must carry the same id that kEnglishTable names as its language name, which is why both use
  // the constant.
  Strings.Entries[0] = {kLanguageNameId, u"english"};
  // Slot and id both advance by one per row, so for all the names the id is the slot number plus
  // one. WinNTThunk goes to slot 1 with id 2, and WinNTSerialPort to slot 3 with id 4.
  for (UINTN Index = 0; Index < kEmulatorGuidCount; ++Index) {
    Strings.Entries[1 + Index] = {EFI_STRING_ID(kFirstEmulatorNameId + Index), kEmulatorNames[Index].Name};
  }
  // Continues after the emulator names: with three of those, LoadedImage goes to slot 1 + 3 + 0 =
  // 4 with id 5, and DevicePath to slot 5 with id 6. BuildEntries computes the same ids from the
  // same first id and index, and nothing but this agreement ties a GUID to its name.
  for (UINTN Index = 0; Index < kProtocolGuidCount; ++Index) {
    Strings.Entries[1 + kEmulatorGuidCount + Index] = {EFI_STRING_ID(kFirstProtocolNameId + Index),
                                                       kProtocolNames[Index].Name};
  }
  // The last name has the id kFirstProtocolNameId + kProtocolGuidCount - 1, so equality is still
  // allowed: the dump texts then begin with the very next id. One row more would give a name the
  // id STR_DUMP_FIRST, and a lookup of that id could no longer tell the two strings apart. When
  // this fails after rows were added, the dump ids have to move up. A gap between the two ranges
  // is allowed.
  static_assert(kFirstProtocolNameId + kProtocolGuidCount <= STR_DUMP_FIRST);
  // The slots go on directly after the last protocol name, even if the ids jump there.
  for (UINTN Index = 0; Index < kDumpStringCount; ++Index) {
    // Copied whole, with the id each text already has, because the dump functions ask for these
    // strings through their STR_ constants. Renumbering them by position, as is done with the
    // names, would make DumpText and DumpFormat fetch other strings whenever a gap lies before
    // STR_DUMP_FIRST.
    Strings.Entries[1 + kEmulatorGuidCount + kProtocolGuidCount + Index] = kDumpStrings[Index];
  }
  return Strings;
}

// A constant with static storage, not a temporary, because the language table below refers to its
// entries and is itself used as a template argument.
constexpr NAME_STRINGS kNameStrings = BuildNameStrings();
// The one language built into the package. AddNameString asks the published package for its
// languages and sets a registered name in each except the x-UEFI ones, so it would cover a further
// language added here without a change.
constexpr HiiBuild::StringTable kEnglishTable{"en-US", kLanguageNameId, kNameStrings.Entries};
// The table is passed as a template argument, so its contents are known when the package is built
// and the result is a finished constant. The bytes hold the names and the dump texts together,
// which lets a single published handle serve both kinds of lookup.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// Wraps the finished entries for the same reason as NAME_STRINGS: a function has to return them.
// Each of the two tables has its own row count and therefore its own type; outside code sees
// neither, only a pointer to the first row.
template <UINTN Count>
struct ENTRY_TABLE {
  // The extra row stays zero, with id 0 and null pointers, and marks the end for a reader that has
  // just the pointer. Three emulator names give four rows, of which Rows[3] is the end. A loop
  // over the table can therefore stop at a null Guid, and no real row may have one.
  GUID_NAME_ENTRY Rows[Count + 1];
};

// Names is a reference to one of the constant arrays and not a copy, since the entries keep
// addresses into it; addresses into a local copy would be dead once the function returned, and the
// result could not be a constant. FirstId has to be the id that BuildNameStrings gave to the first
// name of the same array.
template <const auto &Names, UINTN Count, EFI_STRING_ID FirstId>
consteval ENTRY_TABLE<Count> BuildEntries() {
  // Zeroes all rows, and with them the end row, which the loop never touches.
  ENTRY_TABLE<Count> Table = {};
  for (UINTN Index = 0; Index < Count; ++Index) {
    // The id is computed and not looked up: for the protocols Rows[0] gets 5 + 0 = 5, the address
    // of LoadedImage's GUID and LoadedImageProtocolDump. Rows that share a GUID become separate
    // entries, each with its own id, in the order in which they were written.
    Table.Rows[Index] = {FirstId + Index, &Names[Index].Guid, Names[Index].DumpFunction};
  }
  return Table;
}

// Array, count and first id belong together as a set. The count is checked against the array by an
// assertion above, but no check covers the first id.
constexpr auto kEmulatorEntries = BuildEntries<kEmulatorNames, kEmulatorGuidCount, kFirstEmulatorNameId>();
// A wrong first id would compile and show wrong names: with kFirstEmulatorNameId here,
// LoadedImage's GUID would get id 2 and be shown as WinNTThunk. The dump functions would still be
// the right ones, because they are taken from the row and not through the id.
constexpr auto kProtocolEntries = BuildEntries<kProtocolNames, kProtocolGuidCount, kFirstProtocolNameId>();

}  // namespace

// Gives other sources access to the rows, whose array is local to this one. The pointer is set at
// compile time, so it can be used before any initialisation code has run. Its type does not tell
// the length: a reader needs kEmulatorGuidCount or the empty last row.
constinit const GUID_NAME_ENTRY *const mEmulatorGuidNameTable = kEmulatorEntries.Rows;
// Both the rows and the pointer are constant, so a name registered at run time cannot be added
// here; HandleParsingRegisterGuidName puts it into mGuidNameRegistry, which grows in the pool.
// Registered rows have the same type but differ in ownership: their GUIDs are freed when the shell
// ends, while the rows here are never released.
constinit const GUID_NAME_ENTRY *const mProtocolGuidNameTable = kProtocolEntries.Rows;

// Hands the package bytes to HandleParsingEnsureHii, which publishes them on the image handle. The
// caller gets a pointer to constant data and must neither change nor free it. Since the bytes
// never change, they could be published again after HandleParsingReleaseNames has withdrawn them;
// names registered in between would not come back, as those strings were added only to the
// published package.
CONST UINT8 *HandleParsingStringPackages() {
  return kStrings.Bytes;
}
