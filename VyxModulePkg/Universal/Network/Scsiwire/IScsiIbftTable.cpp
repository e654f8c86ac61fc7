// The table's structures at the offsets the format fixes, its strings stored downward from its end.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

#include "IScsiIbftTable.h"

namespace {

// Lays out an iBFT in a buffer of ISCSI_IBFT_LENGTH bytes. Header, control structure, initiator
// and then a NIC and target pair for each session grow from the front, while PutString stores text
// from the end downward; IscsiBuildIbft checks that the two do not meet before it writes a pair.
// Offsets stored in the table count from its start. The buffer must come in zeroed, because empty
// strings and unused fields are not written and the checksum is taken over the whole length.
constexpr UINTN kHeaderLength = 48;
constexpr UINTN kInitiatorLength = 74;
constexpr UINTN kNicLength = 102;
constexpr UINTN kTargetLength = 54;
// Structures start on multiples of 8: the initiator's 74 bytes round up to 80.
constexpr UINTN kNicOffset = 80;      // from the initiator structure
// The NIC ends at 80 + 102 = 182, rounded up to 184.
constexpr UINTN kTargetOffset = 184;  // from the initiator structure
// The target ends at 184 + 54 = 238, so the next NIC starts at 240, which is 160 after the first.
constexpr UINTN kSessionStride = 160;
constexpr UINT8 kBlockValid = 1;
constexpr UINT8 kFirmwareBootSelected = 2;
constexpr UINT8 kGlobal = 4;
constexpr UINT8 kOriginManual = 1;
constexpr UINT8 kOriginDhcp = 3;

VOID Put16(UINT8 *At, UINTN Value) {
  const UINT16 Narrow = UINT16(Value);
  CopyMem(At, &Narrow, sizeof(Narrow));
}

// Writes the six bytes that start each structure after the table header; the structure's own
// fields begin at offset 6.
VOID PutStructureHeader(UINT8 *At, UINT8 Id, UINTN Length, UINTN Index, UINT8 Flags) {
  At[0] = Id;
  At[1] = 1;  // version
  Put16(At + 2, Length);
  At[4] = UINT8(Index);
  At[5] = Flags;
}

struct Strings {
  UINT8 *Table;
  UINTN Heap;  // the lowest string's offset
};

// Stores Text with its NUL below the strings stored so far; its length and offset go in the two UINT16s at
// Field. Nothing for an empty text.
VOID PutString(Strings *Heap, UINT8 *Field, const CHAR8 *Text, UINTN Length) {
  // The field keeps the buffer's zeros, a length and offset of 0.
  if (Length == 0) {
    return;
  }
  // With Heap at 1000 a text of 5 characters goes to 994 to 998, its NUL to 999, and the field
  // gets 5 and 994. Room is not checked here; the caller has done it.
  Heap->Heap -= Length + 1;
  CopyMem(Heap->Table + Heap->Heap, Text, Length);
  Heap->Table[Heap->Heap + Length] = 0;
  Put16(Field, Length);
  Put16(Field + 2, Heap->Heap);
}

// Looks at no more than Capacity - 1 characters, so a field without a NUL is cut there instead of
// being read past its end.
UINTN Length(const CHAR8 *Text, UINTN Capacity) {
  return AsciiStrnLenS(Text, Capacity - 1);
}

// The bytes the session's strings take, each with its NUL.
UINTN StringBytes(const ISCSI_IBFT_SESSION &Session) {
  const ISCSI_CHAP_CONFIG_DATA &Chap = *Session.Chap;
  // An upper bound: an empty name still counts 1 and an unknown CHAP type counts its name and
  // secret, though PutTarget stores neither. A target name of 20 with a one-way name of 5 and
  // secret of 12 takes 21 + 19 = 40 bytes.
  UINTN Bytes = Length(Session.Config->TargetName, sizeof(Session.Config->TargetName)) + 1;
  if (Chap.ChapType != ISCSI_CHAP_NONE) {
    Bytes += Length(Chap.ChapName, sizeof(Chap.ChapName)) + Length(Chap.ChapSecret, sizeof(Chap.ChapSecret)) + 2;
  }
  if (Chap.ChapType == ISCSI_CHAP_MUTUAL) {
    Bytes += Length(Chap.ReverseChapName, sizeof(Chap.ReverseChapName)) +
             Length(Chap.ReverseChapSecret, sizeof(Chap.ReverseChapSecret)) + 2;
  }
  return Bytes;
}

VOID PutNic(UINT8 *Nic, UINTN Index, const ISCSI_IBFT_SESSION &Session) {
  const ISCSI_SESSION_SETTINGS &Config = *Session.Config;
  PutStructureHeader(Nic, 3, kNicLength, Index, kBlockValid | kFirmwareBootSelected | kGlobal);
  // Addresses take 16 bytes each in mapped form: this one fills 6 to 21, which puts the prefix at
  // 22.
  IscsiIp4ToMapped(&Config.LocalIp, Nic + 6);
  Nic[22] = IscsiMaskToPrefix(&Config.SubnetMask);
  Nic[23] = Config.InitiatorFromDhcp != 0 ? kOriginDhcp : kOriginManual;
  IscsiIp4ToMapped(&Config.Gateway, Nic + 24);
  IscsiIp4ToMapped(&Session.PrimaryDns, Nic + 40);
  IscsiIp4ToMapped(&Session.SecondaryDns, Nic + 56);
  IscsiIp4ToMapped(&Session.DhcpServer, Nic + 72);
  Put16(Nic + 88, Session.VlanId);
  CopyMem(Nic + 90, Session.Mac, sizeof(Session.Mac));
  Put16(Nic + 96, Session.PciLocation);
}

VOID PutTarget(UINT8 *Target, UINTN Index, const ISCSI_IBFT_SESSION &Session, Strings *Heap) {
  const ISCSI_SESSION_SETTINGS &Config = *Session.Config;
  const ISCSI_CHAP_CONFIG_DATA &Chap = *Session.Chap;
  PutStructureHeader(Target, 4, kTargetLength, Index, kBlockValid | kFirmwareBootSelected);
  IscsiIp4ToMapped(&Config.TargetIp, Target + 6);
  Put16(Target + 22, Config.TargetPort);
  CopyMem(Target + 24, Config.BootLun, sizeof(Config.BootLun));
  // An unknown type is written as 0, in line with the test below that stores no CHAP strings for
  // it.
  Target[32] = Chap.ChapType <= ISCSI_CHAP_MUTUAL ? Chap.ChapType : 0;
  // Names the NIC this target is reached through; pairs are written with the same index.
  Target[33] = UINT8(Index);
  PutString(Heap, Target + 34, Config.TargetName, Length(Config.TargetName, sizeof(Config.TargetName)));
  if (Chap.ChapType == ISCSI_CHAP_ONE_WAY || Chap.ChapType == ISCSI_CHAP_MUTUAL) {
    PutString(Heap, Target + 38, Chap.ChapName, Length(Chap.ChapName, sizeof(Chap.ChapName)));
    PutString(Heap, Target + 42, Chap.ChapSecret, Length(Chap.ChapSecret, sizeof(Chap.ChapSecret)));
  }
  if (Chap.ChapType == ISCSI_CHAP_MUTUAL) {
    PutString(Heap, Target + 46, Chap.ReverseChapName, Length(Chap.ReverseChapName, sizeof(Chap.ReverseChapName)));
    PutString(Heap, Target + 50, Chap.ReverseChapSecret,
              Length(Chap.ReverseChapSecret, sizeof(Chap.ReverseChapSecret)));
  }
}

}  // namespace

UINT8 IscsiMaskToPrefix(const EFI_IPv4_ADDRESS *Mask) {
  const UINT32 Bits = IscsiHostOrder(*Mask);
  UINT8 Prefix = 0;
  while (Prefix < 32 && (Bits & (0x80000000U >> Prefix)) != 0) {
    ++Prefix;
  }
  // Prefix 0 is set apart because shifting a 32-bit value by 32 is undefined.
  const UINT32 Contiguous = Prefix == 0 ? 0 : ~UINT32(0) << (32 - Prefix);
  return Bits == Contiguous ? Prefix : 0;
}

// The byte that brings the sum of all bytes to 0 modulo 256: a sum of 0xF0 gives 0x10.
UINT8 CheckSum8Complement(const UINT8 *Buffer, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; ++Index) {
    Sum = UINT8(Sum + Buffer[Index]);
  }
  return UINT8(0 - Sum);
}

VOID IscsiIp4ToMapped(const EFI_IPv4_ADDRESS *Ip, UINT8 *Mapped) {
  ZeroMem(Mapped, 10);
  Mapped[10] = 0xFF;
  Mapped[11] = 0xFF;
  CopyMem(Mapped + 12, Ip->Addr, 4);
}

UINTN IscsiBuildIbft(UINT8 *Table, const UINT8 *OemId, UINT64 OemTableId, const ISCSI_IBFT_SESSION *Sessions,
                     UINTN Count) {
  if (Count == 0) {
    return 0;
  }
  // Ten bytes and two offsets per session, with room for two sessions at least: 18 for one or two,
  // 22 for three. Rounded up to 8 after the 48-byte header, the initiator lands at 72 for up to
  // three sessions and at 80 for four.
  const UINTN ControlLength = Count <= 2 ? 18 : 10 + 4 * Count;
  const UINTN Initiator = kHeaderLength + ((ControlLength + 7) & ~UINTN(7));
  Strings Heap = {Table, ISCSI_IBFT_LENGTH};
  const UINTN NameLength = Length(Sessions[0].InitiatorName, ISCSI_NAME_SIZE);
  // Also bounds the control structure, which grows with Count. Nothing has been written yet when
  // it fails.
  if (Initiator + kInitiatorLength + NameLength + 1 > Heap.Heap) {
    return 0;
  }
  CopyMem(Table, "iBFT", 4);
  const UINT32 TableLength = ISCSI_IBFT_LENGTH;
  CopyMem(Table + 4, &TableLength, sizeof(TableLength));
  Table[8] = 1;  // revision
  CopyMem(Table + 10, OemId, 6);
  CopyMem(Table + 16, &OemTableId, sizeof(OemTableId));
  UINT8 *Control = Table + kHeaderLength;
  PutStructureHeader(Control, 1, ControlLength, 0, 0);
  Put16(Control + 8, Initiator);
  PutStructureHeader(Table + Initiator, 2, kInitiatorLength, 0, kBlockValid | kFirmwareBootSelected);
  // All sessions share one initiator structure, which takes the first session's name.
  PutString(&Heap, Table + Initiator + 70, Sessions[0].InitiatorName, NameLength);
  UINTN Held = 0;
  for (; Held < Count; ++Held) {
    const UINTN Nic = Initiator + kNicOffset + kSessionStride * Held;
    const UINTN Target = Initiator + kTargetOffset + kSessionStride * Held;
    // The pair's end plus its strings must stay below the lowest string. With the initiator at 72
    // the first target starts at 256 and ends at 310. The first session that does not fit ends the
    // loop, so those held are the leading ones.
    if (Target + kTargetLength + StringBytes(Sessions[Held]) > Heap.Heap) {
      break;
    }
    PutNic(Table + Nic, Held, Sessions[Held]);
    PutTarget(Table + Target, Held, Sessions[Held], &Heap);
    Put16(Control + 10 + 4 * Held, Nic);
    Put16(Control + 12 + 4 * Held, Target);
  }
  // Comes last, with the checksum byte itself still 0 in the sum; a later change to any byte would
  // make it wrong.
  Table[9] = CheckSum8Complement(Table, ISCSI_IBFT_LENGTH);
  return Held;
}
