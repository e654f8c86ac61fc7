// Parsers of media and BBS node texts.
#include "DevicePathFromTextNodes.h"
#include "Guid/RamDiskType.h"
#include "Library/BaseLib.h"
#include "Library/BaseMemoryLib.h"

namespace {

// Builds a media node that holds one GUID straight after the common header, so NODE must have that
// layout. Only the first parameter of Text is used.
template <typename NODE>
EFI_DEVICE_PATH_PROTOCOL *GuidNodeOf(UINT8 SubType, CHAR16 *Text) {
  auto *Node = CreateNodeOf<NODE>(MEDIA_DEVICE_PATH, SubType);
  if (Node != NULL) {
    // The GUID starts as zero, so a text from which the parser writes nothing yields a zero GUID
    // rather than leftover stack bytes.
    EFI_GUID Guid = {};
    StrParseGuid(NextParamText(&Text), &Guid);
    CopyMem(NodeBytes(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL), &Guid, sizeof(Guid));
  }
  // A failed creation also ends here, because the cast keeps NULL as NULL.
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Node);
}

// Start, end and instance; the type GUID is fixed by the row or read from the text.
EFI_DEVICE_PATH_PROTOCOL *RamDiskOf(CHAR16 *Text, CONST EFI_GUID *Type) {
  // These three come first in the text whichever row is parsed. Each call moves Text on, so a type
  // GUID can later be read as the fourth parameter.
  CHAR16 *Start = NextParamText(&Text);
  CHAR16 *End = NextParamText(&Text);
  CHAR16 *Instance = NextParamText(&Text);
  auto *RamDisk = CreateNodeOf<MEDIA_RAM_DISK_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP);
  if (RamDisk == NULL) {
    return NULL;
  }
  UINT64 StartAddress = TextToNumber64(Start);
  UINT64 EndAddress = TextToNumber64(End);
  // The node keeps each 64-bit address as two 32-bit halves, low half first: 0x123456789 becomes
  // 0x23456789 and then 0x1.
  RamDisk->StartingAddr[0] = static_cast<UINT32>(StartAddress);
  RamDisk->StartingAddr[1] = static_cast<UINT32>(StartAddress >> 32);
  RamDisk->EndingAddr[0] = static_cast<UINT32>(EndAddress);
  RamDisk->EndingAddr[1] = static_cast<UINT32>(EndAddress >> 32);
  RamDisk->Instance = static_cast<UINT16>(TextToNumber(Instance));
  EFI_GUID TypeGuid = {};
  // RamDiskFromText passes NULL and so needs the GUID in its text. The virtual disk and CD parsers
  // pass a fixed GUID, and a fourth parameter in their text is ignored.
  if (Type != NULL) {
    TypeGuid = *Type;
  } else {
    StrParseGuid(NextParamText(&Text), &TypeGuid);
  }
  CopyMem(NodeBytes(RamDisk) + OFFSET_OF(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid), &TypeGuid, sizeof(TypeGuid));
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(RamDisk);
}

// A known name gives its place in the table plus one, so Floppy is 1, CDROM is 3 and Network is 6.
// Other text is read as a number cut to 16 bits, so 0x80 gives 128.
UINT16 BbsDeviceTypeFromText(CONST CHAR16 *Text) {
  static constexpr CONST CHAR16 *Names[] = {u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network"};
  // The order of Names is the numbering and the limit is its length, so both must be kept in step
  // when a name is added.
  for (UINT16 Index = 0; Index < 6; Index++) {
    if (TextIs(Text, Names[Index])) {
      return Index + 1;
    }
  }
  return static_cast<UINT16>(TextToNumber(Text));
}

}  // namespace

NODE_FROM_TEXT(MediaPathFromText) {
  return GenericNodeFromText(MEDIA_DEVICE_PATH, Text);
}

// The signature parameter is read in every form, so that start and size keep their places.
NODE_FROM_TEXT(HardDriveFromText) {
  CHAR16 *Partition = NextParamText(&Text);
  CHAR16 *Kind = NextParamText(&Text);
  CHAR16 *Signature = NextParamText(&Text);
  CHAR16 *Start = NextParamText(&Text);
  CHAR16 *Size = NextParamText(&Text);
  auto *Hd = CreateNodeOf<HARDDRIVE_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  if (Hd == NULL) {
    return NULL;
  }
  Hd->PartitionNumber = static_cast<UINT32>(TextToNumber(Partition));
  // Kind decides how the signature text is decoded. The MBR form is a 32-bit number that fills
  // only the first four bytes of the field, while the GPT form is a GUID of sixteen bytes.
  if (TextIs(Kind, u"MBR")) {
    Hd->MBRType = MBR_TYPE_PCAT;
    Hd->SignatureType = SIGNATURE_TYPE_MBR;
    UnalignedWrite32(Hd->Signature, static_cast<UINT32>(TextToNumber(Signature)));
  } else if (TextIs(Kind, u"GPT")) {
    Hd->MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
    Hd->SignatureType = SIGNATURE_TYPE_GUID;
    EFI_GUID Guid = {};
    StrParseGuid(Signature, &Guid);
    CopyMem(Hd->Signature, &Guid, sizeof(Guid));
  } else {
    // Any other kind is taken as a numeric signature type. The signature text is then not decoded,
    // and neither MBRType nor Signature is written here.
    Hd->SignatureType = static_cast<UINT8>(TextToNumber(Kind));
  }
  Hd->PartitionStart = TextToNumber64(Start);
  Hd->PartitionSize = TextToNumber64(Size);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Hd);
}

NODE_FROM_TEXT(CdromFromText) {
  CHAR16 *BootEntry = NextParamText(&Text);
  CHAR16 *Start = NextParamText(&Text);
  CHAR16 *Size = NextParamText(&Text);
  auto *Cd = CreateNodeOf<CDROM_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_CDROM_DP);
  if (Cd != NULL) {
    Cd->BootEntry = static_cast<UINT32>(TextToNumber(BootEntry));
    Cd->PartitionStart = TextToNumber64(Start);
    Cd->PartitionSize = TextToNumber64(Size);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Cd);
}

NODE_FROM_TEXT(MediaProtocolFromText) {
  return GuidNodeOf<MEDIA_PROTOCOL_DEVICE_PATH>(MEDIA_PROTOCOL_DP, Text);
}
NODE_FROM_TEXT(FvFromText) {
  return GuidNodeOf<MEDIA_FW_VOL_DEVICE_PATH>(MEDIA_PIWG_FW_VOL_DP, Text);
}
NODE_FROM_TEXT(FvFileFromText) {
  return GuidNodeOf<MEDIA_FW_VOL_FILEPATH_DEVICE_PATH>(MEDIA_PIWG_FW_FILE_DP, Text);
}

NODE_FROM_TEXT(OffsetFromText) {
  CHAR16 *Start = NextParamText(&Text);
  CHAR16 *End = NextParamText(&Text);
  auto *Offset =
      CreateNodeOf<MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH>(MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP);
  if (Offset != NULL) {
    Offset->StartingOffset = TextToNumber64(Start);
    Offset->EndingOffset = TextToNumber64(End);
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Offset);
}

NODE_FROM_TEXT(RamDiskFromText) {
  return RamDiskOf(Text, NULL);
}
NODE_FROM_TEXT(VirtualDiskFromText) {
  return RamDiskOf(Text, &gEfiVirtualDiskGuid);
}
NODE_FROM_TEXT(VirtualCdFromText) {
  return RamDiskOf(Text, &gEfiVirtualCdGuid);
}
NODE_FROM_TEXT(PersistentVirtualDiskFromText) {
  return RamDiskOf(Text, &gEfiPersistentVirtualDiskGuid);
}
NODE_FROM_TEXT(PersistentVirtualCdFromText) {
  return RamDiskOf(Text, &gEfiPersistentVirtualCdGuid);
}

NODE_FROM_TEXT(BbsPathFromText) {
  return GenericNodeFromText(BBS_DEVICE_PATH, Text);
}

NODE_FROM_TEXT(BbsFromText) {
  CHAR16 *DeviceType = NextParamText(&Text);
  CHAR16 *Description = NextParamText(&Text);
  CHAR16 *StatusFlag = NextParamText(&Text);
  // The description follows the fixed part as one byte per character, plus one byte for the NUL:
  // "Disk" adds 5 bytes.
  auto *Bbs = CreateNodeOf<BBS_BBS_DEVICE_PATH>(BBS_DEVICE_PATH, BBS_BBS_DP,
                                                sizeof(BBS_BBS_DEVICE_PATH) + StrLen(Description) + 1);
  if (Bbs != NULL) {
    Bbs->DeviceType = BbsDeviceTypeFromText(DeviceType);
    // StrToAsciiAdvance moves the pointer it is given, so it gets a local cursor. It also writes
    // the NUL, which uses up exactly the bytes added to the length.
    CHAR8 *Text8 = reinterpret_cast<CHAR8 *>(Bbs) + sizeof(BBS_BBS_DEVICE_PATH);
    StrToAsciiAdvance(Description, &Text8);
    Bbs->StatusFlag = static_cast<UINT16>(TextToNumber(StatusFlag));
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bbs);
}
