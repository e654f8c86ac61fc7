// Text forms of media, BBS and end-of-instance nodes.
#include "DevicePathToTextNodes.h"
#include "Guid/RamDiskType.h"
#include "Library/BaseLib.h"
#include "Library/BaseMemoryLib.h"

// Each function reads the node through one fixed layout and appends its text to Str, so the caller
// must already have matched the function to the node's type and subtype. Text built in several
// calls comes out in call order, with the closing parenthesis last. DisplayOnly shortens the
// CD-ROM and BBS forms by leaving out fields. The functions share no state beyond the buffer and
// flags passed in.
NODE_TO_TEXT(HardDriveToText) {
  CONST auto *Hd = static_cast<CONST HARDDRIVE_DEVICE_PATH *>(Node);
  switch (Hd->SignatureType) {
    case SIGNATURE_TYPE_MBR:
      // An MBR signature uses only the first four bytes of the field that holds a whole GUID in
      // the next case.
      TextBufferCatPrint(Str, u"HD(%d,%s,0x%08x,", Hd->PartitionNumber, u"MBR", UnalignedRead32(Hd->Signature));
      break;
    case SIGNATURE_TYPE_GUID:
      TextBufferCatPrint(Str, u"HD(%d,%s,%g,", Hd->PartitionNumber, u"GPT",
                         NodeGuidAt(Node, OFFSET_OF(HARDDRIVE_DEVICE_PATH, Signature)));
      break;
    default:
      // With no known signature format the type is printed as a number and a plain 0 takes the
      // signature's place: partition 1 of type 0 starts "HD(1,0,0,".
      TextBufferCatPrint(Str, u"HD(%d,%d,0,", Hd->PartitionNumber, static_cast<UINT32>(Hd->SignatureType));
      break;
  }
  // Each case above ends in a comma, so this shared tail completes all of them.
  TextBufferCatPrint(Str, u"0x%lx,0x%lx)", Hd->PartitionStart, Hd->PartitionSize);
}

NODE_TO_TEXT(CdromToText) {
  CONST auto *Cd = static_cast<CONST CDROM_DEVICE_PATH *>(Node);
  if (DisplayOnly) {
    TextBufferCatPrint(Str, u"CDROM(0x%x)", Cd->BootEntry);
  } else {
    TextBufferCatPrint(Str, u"CDROM(0x%x,0x%lx,0x%lx)", Cd->BootEntry, Cd->PartitionStart, Cd->PartitionSize);
  }
}

NODE_TO_TEXT(MediaProtocolToText) {
  TextBufferCatPrint(Str, u"Media(%g)", NodeGuidAt(Node, OFFSET_OF(MEDIA_PROTOCOL_DEVICE_PATH, Protocol)));
}

// The node copy's padding ends a path name that has no NUL of its own.
NODE_TO_TEXT(FilePathToText) {
  // The name goes in as an argument, not as the format, so a percent sign in it is printed as it
  // stands.
  TextBufferCatPrint(Str, u"%s",
                     reinterpret_cast<CONST CHAR16 *>(static_cast<CONST UINT8 *>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH));
}

NODE_TO_TEXT(FvToText) {
  TextBufferCatPrint(Str, u"Fv(%g)", NodeGuidAt(Node, OFFSET_OF(MEDIA_FW_VOL_DEVICE_PATH, FvName)));
}

NODE_TO_TEXT(FvFileToText) {
  TextBufferCatPrint(Str, u"FvFile(%g)", NodeGuidAt(Node, OFFSET_OF(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName)));
}

NODE_TO_TEXT(OffsetToText) {
  CONST auto *Offset = static_cast<CONST MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH *>(Node);
  TextBufferCatPrint(Str, u"Offset(0x%lx,0x%lx)", Offset->StartingOffset, Offset->EndingOffset);
}

NODE_TO_TEXT(RamDiskToText) {
  CONST auto *RamDisk = static_cast<CONST MEDIA_RAM_DISK_DEVICE_PATH *>(Node);
  // The address is stored as two 32-bit halves, low half first. The high half is widened before
  // the shift, as shifting a 32-bit value by 32 is undefined. Halves 0x1000 and 1 give
  // 0x100001000.
  UINT64 Start = RamDisk->StartingAddr[0] | (static_cast<UINT64>(RamDisk->StartingAddr[1]) << 32);
  UINT64 End = RamDisk->EndingAddr[0] | (static_cast<UINT64>(RamDisk->EndingAddr[1]) << 32);
  UINT32 Instance = RamDisk->Instance;
  CONST EFI_GUID *Type = NodeGuidAt(Node, OFFSET_OF(MEDIA_RAM_DISK_DEVICE_PATH, TypeGuid));
  struct NAMED_TYPE {
    CONST EFI_GUID *Guid;
    CONST CHAR16 *Format;
  };
  // One print call serves all these formats, so a new entry must take the same arguments in the
  // same order: two 64-bit values, then a 32-bit one.
  static constexpr NAMED_TYPE NamedTypes[] = {
      {&gEfiVirtualDiskGuid, u"VirtualDisk(0x%lx,0x%lx,%d)"},
      {&gEfiVirtualCdGuid, u"VirtualCD(0x%lx,0x%lx,%d)"},
      {&gEfiPersistentVirtualDiskGuid, u"PersistentVirtualDisk(0x%lx,0x%lx,%d)"},
      {&gEfiPersistentVirtualCdGuid, u"PersistentVirtualCD(0x%lx,0x%lx,%d)"},
  };
  for (CONST NAMED_TYPE &Named : NamedTypes) {
    if (GuidEquals(Type, Named.Guid)) {
      TextBufferCatPrint(Str, Named.Format, Start, End, Instance);
      return;
    }
  }
  // A type without a name is printed with its GUID, so it is not lost from the text.
  TextBufferCatPrint(Str, u"RamDisk(0x%lx,0x%lx,%d,%g)", Start, End, Instance, Type);
}

NODE_TO_TEXT(BbsToText) {
  CONST auto *Bbs = static_cast<CONST BBS_BBS_DEVICE_PATH *>(Node);
  static constexpr CONST CHAR16 *DeviceTypes[] = {u"Floppy", u"HD", u"CDROM", u"PCMCIA", u"USB", u"Network"};
  CONST CHAR8 *Description = static_cast<CONST CHAR8 *>(Node) + sizeof(BBS_BBS_DEVICE_PATH);
  UINT16 DeviceType = Bbs->DeviceType;
  // Types count from 1 and the table from 0, so type 2 reads entry 1, "HD". Type 0 and those above
  // 6 have no entry and are printed in hex.
  if (DeviceType >= 1 && DeviceType <= 6) {
    TextBufferCatPrint(Str, u"BBS(%s,%a", DeviceTypes[DeviceType - 1], Description);
  } else {
    TextBufferCatPrint(Str, u"BBS(0x%x,%a", static_cast<UINT32>(DeviceType), Description);
  }
  if (DisplayOnly) {
    TextBufferCatPrint(Str, u")");
  } else {
    TextBufferCatPrint(Str, u",0x%x)", static_cast<UINT32>(Bbs->StatusFlag));
  }
}

// The comma separates the instances of a multi-instance path.
NODE_TO_TEXT(EndInstanceToText) {
  TextBufferCatPrint(Str, u",");
}
