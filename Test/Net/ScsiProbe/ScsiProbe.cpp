// A probe of the iSCSI initiator: "ScsiProbe [-settings | -stream MIB | -blockio] STATION MASK TARGET PORT
// NAME [CHAP-NAME SECRET [TARGET-CHAP-NAME TARGET-SECRET]]"
// (with -settings it only sets the name and writes the settings, for a later boot to log in with; with
// -stream it reads MIB mebibytes in order, for the benchmark; with -blockio it uses the LUN's block I/O)
// sets the initiator name, writes the controller's session (LUN 1) and CHAP settings, connects the
// controller and runs INQUIRY, READ CAPACITY(10), READ(10) and WRITE(10) through the extended SCSI pass-thru,
// printing
// what the test checks against the target's backing file.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/PrintLib.h>
#include <Library/DevicePathLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/ExtScsiPassThru.h>
#include <Protocol/IScsiInitiatorName.h>
#include <Protocol/Tcp4.h>

#include "IScsiConfig.h"
#include "IScsiNames.h"
#include "NetProbeSupport.h"

EFI_STATUS EFIAPI ScsiProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr UINT32 kBlocks = 300;  // one READ(10) or WRITE(10) of this many blocks spans many PDUs
constexpr UINT32 kWriteLba = 1000;

VOID Narrow(const CHAR16 *Text, CHAR8 *Out, UINTN Capacity) {
  UINTN Index = 0;
  for (; Text[Index] != u'\0' && Index + 1 < Capacity; Index++) {
    Out[Index] = static_cast<CHAR8>(Text[Index]);
  }
  Out[Index] = '\0';
}

EFI_STATUS WriteSettings(EFI_HANDLE Nic, PROBE_ARGUMENTS *Arguments) {
  ISCSI_SESSION_SETTINGS Settings = {};
  ISCSI_CHAP_CONFIG_DATA Chap = {};
  if (!ProbeParseIp(Arguments->Words[0], &Settings.LocalIp) ||
      !ProbeParseIp(Arguments->Words[1], &Settings.SubnetMask) ||
      !ProbeParseIp(Arguments->Words[2], &Settings.TargetIp)) {
    return EFI_INVALID_PARAMETER;
  }
  Settings.Enabled = 1;
  Settings.TargetPort = static_cast<UINT16>(StrDecimalToNative(Arguments->Words[3]));
  Narrow(Arguments->Words[4], Settings.TargetName, sizeof(Settings.TargetName));
  Settings.BootLun[1] = 1;
  Settings.Isid[0] = 0x02;
  Settings.Isid[5] = 0x10;
  if (Arguments->Count >= 7) {
    Chap.ChapType = Arguments->Count >= 9 ? ISCSI_CHAP_MUTUAL : ISCSI_CHAP_ONE_WAY;
    Narrow(Arguments->Words[5], Chap.ChapName, sizeof(Chap.ChapName));
    Narrow(Arguments->Words[6], Chap.ChapSecret, sizeof(Chap.ChapSecret));
    if (Arguments->Count >= 9) {
      Narrow(Arguments->Words[7], Chap.ReverseChapName, sizeof(Chap.ReverseChapName));
      Narrow(Arguments->Words[8], Chap.ReverseChapSecret, sizeof(Chap.ReverseChapSecret));
    }
  }
  EFI_MAC_ADDRESS Mac{};
  UINTN MacSize = 0;
  CHAR16 Name[32 * 3 + 5];
  EFI_STATUS Status = NetGetHandleMacAddress(Nic, &Mac, &MacSize);
  if (!EFI_ERROR(Status)) {
    Status = IscsiMacText(Mac.Addr, MacSize, 0, Name, sizeof(Name) / sizeof(Name[0]));
  }
  constexpr UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
  if (!EFI_ERROR(Status)) {
    Status = gRT->SetVariable(Name, &gEfiIScsiInitiatorNameProtocolGuid, kAttributes, sizeof(Settings), &Settings);
  }
  if (!EFI_ERROR(Status)) {
    Status = gRT->SetVariable(Name, &gIscsiChapConfigGuid, kAttributes, sizeof(Chap), &Chap);
  }
  return Status;
}

EFI_STATUS SetInitiatorName() {
  EFI_ISCSI_INITIATOR_NAME_PROTOCOL *Names = nullptr;
  EFI_STATUS Status =
      gBS->LocateProtocol(&gEfiIScsiInitiatorNameProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Names));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR8 Bad[] = "eui.0123456789abcdef";
  UINTN Size = sizeof(Bad);
  PrintToConOut(u"iscsi: eui name: %r\r\n", Names->Set(Names, &Size, Bad));
  CHAR8 Name[] = "IQN.2026-12.test:Probe";
  Size = sizeof(Name);
  Status = Names->Set(Names, &Size, Name);
  CHAR8 Read[ISCSI_NAME_SIZE] = {};
  Size = sizeof(Read);
  if (!EFI_ERROR(Status)) {
    Status = Names->Get(Names, &Size, Read);
  }
  PrintToConOut(u"iscsi: initiator %a\r\n", Read);
  return Status;
}

// One command; Write sends Length bytes of Buffer, else up to Length bytes are read into it.
EFI_STATUS Command(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru, UINT8 *Target, UINT64 Lun, UINT8 *Cdb, UINT8 CdbLength,
                   VOID *Buffer, UINT32 *Length, BOOLEAN Write = FALSE) {
  UINT8 Sense[32] = {};
  EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET Packet = {};
  Packet.Timeout = 100000000;  // 10 s
  (Write ? Packet.OutDataBuffer : Packet.InDataBuffer) = Buffer;
  (Write ? Packet.OutTransferLength : Packet.InTransferLength) = *Length;
  Packet.SenseData = Sense;
  Packet.Cdb = Cdb;
  Packet.CdbLength = CdbLength;
  Packet.DataDirection = Write ? EFI_EXT_SCSI_DATA_DIRECTION_WRITE : EFI_EXT_SCSI_DATA_DIRECTION_READ;
  Packet.SenseDataLength = sizeof(Sense);
  EFI_STATUS Status = PassThru->PassThru(PassThru, Target, Lun, &Packet, nullptr);
  *Length = Write ? Packet.OutTransferLength : Packet.InTransferLength;
  if (!EFI_ERROR(Status) && Packet.TargetStatus != EFI_EXT_SCSI_STATUS_TARGET_GOOD) {
    PrintToConOut(u"iscsi: target status %d sense key %d\r\n", Packet.TargetStatus, Sense[2] & 15);
    Status = EFI_DEVICE_ERROR;
  }
  return Status;
}

UINT32 Crc(const VOID *Data, UINTN Length) {
  UINT32 Value = 0;
  gBS->CalculateCrc32(const_cast<VOID *>(Data), Length, &Value);
  return Value;
}

// READ(10) or WRITE(10) of Blocks blocks at Lba.
EFI_STATUS Transfer(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru, UINT8 *Target, UINT64 Lun, UINT32 Lba, UINT16 Blocks,
                    UINT32 BlockSize, UINT8 *Buffer, BOOLEAN Write) {
  UINT8 Cdb[10] = {static_cast<UINT8>(Write ? 0x2a : 0x28),
                   0,
                   static_cast<UINT8>(Lba >> 24),
                   static_cast<UINT8>(Lba >> 16),
                   static_cast<UINT8>(Lba >> 8),
                   static_cast<UINT8>(Lba),
                   0,
                   static_cast<UINT8>(Blocks >> 8),
                   static_cast<UINT8>(Blocks),
                   0};
  UINT32 Length = Blocks * BlockSize;
  EFI_STATUS Status = Command(PassThru, Target, Lun, Cdb, sizeof(Cdb), Buffer, &Length, Write);
  PrintToConOut(u"iscsi: %a %d blocks at %d: %r, %d bytes, crc %08x\r\n", Write ? "wrote" : "read", Blocks, Lba, Status,
                Length, Crc(Buffer, Length));
  return Status;
}

// The channel's one target and LUN, once it answers TEST UNIT READY.
EFI_STATUS Ready(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru, UINT8 (&Target)[TARGET_MAX_BYTES], UINT64 *Lun) {
  SetMem(Target, sizeof(Target), 0xff);
  UINT8 *TargetPointer = Target;
  EFI_STATUS Status = PassThru->GetNextTargetLun(PassThru, &TargetPointer, Lun);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The first command after a login meets the target's unit attention.
  UINT8 ReadyCdb[6] = {};
  UINT32 Length = 0;
  for (UINT32 Try = 0; Try < 3; Try++) {
    Status = Command(PassThru, Target, *Lun, ReadyCdb, sizeof(ReadyCdb), nullptr, &Length);
    if (!EFI_ERROR(Status)) {
      break;
    }
  }
  PrintToConOut(u"iscsi: ready: %r\r\n", Status);
  return Status;
}

// Sequential 64 KiB READ(10)s, one at a time, over Mebibytes from block 0 (for the benchmark, which times
// the lines before and after).
EFI_STATUS Stream(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru, UINT32 Mebibytes) {
  constexpr UINT16 kBlocksPerRead = 128;
  UINT8 Target[TARGET_MAX_BYTES];
  UINT64 Lun = 0;
  EFI_STATUS Status = Ready(PassThru, Target, &Lun);
  auto *Buffer = static_cast<UINT8 *>(PoolAlloc(kBlocksPerRead * 512));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  PrintToConOut(u"iscsi: streaming\r\n");
  for (UINT32 Lba = 0; !EFI_ERROR(Status) && Lba < Mebibytes * 2048; Lba += kBlocksPerRead) {
    UINT8 Cdb[10] = {0x28,
                     0,
                     static_cast<UINT8>(Lba >> 24),
                     static_cast<UINT8>(Lba >> 16),
                     static_cast<UINT8>(Lba >> 8),
                     static_cast<UINT8>(Lba),
                     0,
                     0,
                     kBlocksPerRead,
                     0};
    UINT32 Length = kBlocksPerRead * 512;
    Status = Command(PassThru, Target, Lun, Cdb, sizeof(Cdb), Buffer, &Length);
  }
  PrintToConOut(u"iscsi: streamed %d MiB: %r\r\n", Mebibytes, Status);
  PoolFree(Buffer);
  return Status;
}

VOID ShowMedia(const EFI_BLOCK_IO_MEDIA *Media) {
  PrintToConOut(u"blockio: media %d last %ld block %d removable %d read-only %d\r\n", Media->MediaId, Media->LastBlock,
                Media->BlockSize, Media->RemovableMedia, Media->ReadOnly);
}

// The LUN as the SCSI disk driver serves it: a read that meets a changed medium, the medium read again, and
// a write to a write-protected one.
EFI_STATUS ThroughBlockIo() {
  constexpr EFI_LBA kLba = 100;
  // The channel is a child of the session's TCP child, which a connect of the card does not reach.
  const EFI_HANDLE Channel = ProbeFindHandle(&gEfiExtScsiPassThruProtocolGuid, 0);
  if (Channel != nullptr) {
    gBS->ConnectController(Channel, nullptr, nullptr, TRUE);
  }
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiBlockIoProtocolGuid, nullptr, reinterpret_cast<VOID **>(&BlockIo));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ShowMedia(BlockIo->Media);
  UINT8 Block[512] = {};
  for (UINT32 Read = 0; Read < 2; Read++) {
    Status = BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, kLba, sizeof(Block), Block);
    PrintToConOut(u"blockio: read at %ld: %r, bytes %02x %02x\r\n", kLba, Status, Block[0], Block[511]);
    ShowMedia(BlockIo->Media);
  }
  PrintToConOut(u"blockio: write: %r\r\n",
                BlockIo->WriteBlocks(BlockIo, BlockIo->Media->MediaId, kLba, sizeof(Block), Block));
  return Status;
}

EFI_STATUS Probe(EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru) {
  UINT8 Target[TARGET_MAX_BYTES];
  UINT64 Lun = 0;
  EFI_STATUS Status = Ready(PassThru, Target, &Lun);
  UINT32 Length = 0;
  UINT8 Inquiry[96] = {};
  UINT8 InquiryCdb[6] = {0x12, 0, 0, 0, sizeof(Inquiry), 0};
  Length = sizeof(Inquiry);
  Status = Command(PassThru, Target, Lun, InquiryCdb, sizeof(InquiryCdb), Inquiry, &Length);
  if (EFI_ERROR(Status) || Length < 36) {
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  CHAR8 Vendor[9] = {}, Product[17] = {};
  CopyMem(Vendor, Inquiry + 8, 8);
  CopyMem(Product, Inquiry + 16, 16);
  PrintToConOut(u"iscsi: inquiry type %d vendor '%a' product '%a'\r\n", Inquiry[0] & 31, Vendor, Product);
  UINT8 Capacity[8] = {};
  UINT8 CapacityCdb[10] = {0x25};
  Length = sizeof(Capacity);
  Status = Command(PassThru, Target, Lun, CapacityCdb, sizeof(CapacityCdb), Capacity, &Length);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const UINT32 LastLba = static_cast<UINT32>(Capacity[0]) << 24 | Capacity[1] << 16 | Capacity[2] << 8 | Capacity[3];
  const UINT32 BlockSize = static_cast<UINT32>(Capacity[4]) << 24 | Capacity[5] << 16 | Capacity[6] << 8 | Capacity[7];
  PrintToConOut(u"iscsi: capacity last %d block %d\r\n", LastLba, BlockSize);
  if (BlockSize == 0 || BlockSize > 4096) {
    return EFI_DEVICE_ERROR;
  }
  auto *Buffer = static_cast<UINT8 *>(PoolAlloc(kBlocks * BlockSize));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = Transfer(PassThru, Target, Lun, 0, kBlocks, BlockSize, Buffer, FALSE);
  if (!EFI_ERROR(Status)) {
    Status = Transfer(PassThru, Target, Lun, LastLba, 1, BlockSize, Buffer, FALSE);
  }
  // A pattern written over many Data-Out PDUs, and read back.
  for (UINT32 Index = 0; Index < kBlocks * BlockSize; Index++) {
    Buffer[Index] = static_cast<UINT8>(Index * 7 + (Index >> 9));
  }
  if (!EFI_ERROR(Status)) {
    Status = Transfer(PassThru, Target, Lun, kWriteLba, kBlocks, BlockSize, Buffer, TRUE);
  }
  if (!EFI_ERROR(Status)) {
    SetMem(Buffer, kBlocks * BlockSize, 0);
    Status = Transfer(PassThru, Target, Lun, kWriteLba, kBlocks, BlockSize, Buffer, FALSE);
  }
  PoolFree(Buffer);
  return Status;
}

// The IPv4 node of the pass-thru child's device path, as the boot manager would see the session.
VOID PrintPathNode() {
  const EFI_HANDLE Child = ProbeFindHandle(&gEfiExtScsiPassThruProtocolGuid, 0);
  EFI_DEVICE_PATH_PROTOCOL *Node = Child == nullptr ? nullptr : GetHandleDevicePath(Child);
  for (; Node != nullptr && !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH && DevicePathSubType(Node) == MSG_IPv4_DP &&
        DevicePathNodeSize(Node) == sizeof(IPv4_DEVICE_PATH)) {
      const auto *Ip = reinterpret_cast<const IPv4_DEVICE_PATH *>(Node);
      const UINT8 *Local = Ip->LocalIpAddress.Addr, *Gateway = Ip->GatewayIpAddress.Addr, *Mask = Ip->SubnetMask.Addr;
      PrintToConOut(u"iscsi: path local %d.%d.%d.%d port %d static %d gateway %d.%d.%d.%d mask %d.%d.%d.%d\r\n",
                    Local[0], Local[1], Local[2], Local[3], Ip->LocalPort, Ip->StaticIpAddress, Gateway[0], Gateway[1],
                    Gateway[2], Gateway[3], Mask[0], Mask[1], Mask[2], Mask[3]);
      return;
    }
  }
  PrintToConOut(u"iscsi: path without an IPv4 node\r\n");
}

// Takes the first word when it is Option, and its value too when there is one to take.
BOOLEAN TakeOption(PROBE_ARGUMENTS *Arguments, const CHAR16 *Option, UINTN Values, UINTN *Value = nullptr) {
  if (Arguments->Count <= Values || StrCompare(Arguments->Words[0], Option) != 0) {
    return FALSE;
  }
  if (Value != nullptr) {
    *Value = StrDecimalToNative(Arguments->Words[1]);
  }
  Arguments->Count -= 1 + Values;
  CopyMem(Arguments->Words, Arguments->Words + 1 + Values, Arguments->Count * sizeof(Arguments->Words[0]));
  return TRUE;
}

EFI_STATUS Run(PROBE_ARGUMENTS *Arguments) {
  const BOOLEAN SettingsOnly = TakeOption(Arguments, u"-settings", 0);
  UINTN Mebibytes = 0;
  const BOOLEAN Streaming = TakeOption(Arguments, u"-stream", 1, &Mebibytes);
  const BOOLEAN Disk = TakeOption(Arguments, u"-blockio", 0);
  if (Arguments->Count < 5) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_HANDLE Nic = ProbeFindHandle(&gEfiTcp4ServiceBindingProtocolGuid, 0);
  if (Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = SetInitiatorName();
  if (!EFI_ERROR(Status)) {
    Status = WriteSettings(Nic, Arguments);
  }
  if (EFI_ERROR(Status) || SettingsOnly) {
    return Status;
  }
  gBS->ConnectController(Nic, nullptr, nullptr, TRUE);
  EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru = nullptr;
  Status = gBS->LocateProtocol(&gEfiExtScsiPassThruProtocolGuid, nullptr, reinterpret_cast<VOID **>(&PassThru));
  PrintToConOut(u"iscsi: pass-thru: %r\r\n", Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PrintPathNode();
  Status = Streaming ? Stream(PassThru, static_cast<UINT32>(Mebibytes)) : Disk ? ThroughBlockIo() : Probe(PassThru);
  // Unloading the driver ends the session and removes the pass-thru child.
  EFI_HANDLE Driver = ProbeFindHandle(&gEfiIScsiInitiatorNameProtocolGuid, 0);
  PrintToConOut(u"iscsi: unload: %r\r\n", Driver != nullptr ? gBS->UnloadImage(Driver) : EFI_NOT_FOUND);
  PrintToConOut(u"iscsi: after stop: %r\r\n",
                gBS->LocateProtocol(&gEfiExtScsiPassThruProtocolGuid, nullptr, reinterpret_cast<VOID **>(&PassThru)));
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI ScsiProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  PROBE_ARGUMENTS Arguments = {};
  EFI_STATUS Status = ProbeImageWords(ImageHandle, &Arguments);
  if (!EFI_ERROR(Status)) {
    Status = Run(&Arguments);
  }
  PrintToConOut(u"ScsiProbe: %r\r\n", Status);
  return Status;
}
