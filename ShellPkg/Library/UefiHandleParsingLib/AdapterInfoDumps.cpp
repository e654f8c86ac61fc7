// What an adapter's information protocol shows: each type of information it offers, by name, with its content.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/AdapterInformation.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// BlockSize: the bytes of the block that the dump reads.
struct INFO_TYPE {
  // Must be the address of the global GUID itself, because AppendKnownBlock picks the layout by
  // comparing this pointer and not the GUID's bytes.
  const EFI_GUID *Guid;
  const CHAR16 *Name;
  UINTN BlockSize;
};
// AppendKnownBlock reads Mac[0] to Mac[5] only, so a block of 6 bytes is accepted although
// EFI_MAC_ADDRESS has room for 32.
constexpr UINTN kSanMacBytesShown = 6;
constexpr INFO_TYPE kInfoTypes[] = {
    {&gEfiAdapterInfoMediaStateGuid, u"gEfiAdapterInfoMediaStateGuid", sizeof(EFI_ADAPTER_INFO_MEDIA_STATE)},
    {&gEfiAdapterInfoNetworkBootGuid, u"gEfiAdapterInfoNetworkBootGuid", sizeof(EFI_ADAPTER_INFO_NETWORK_BOOT)},
    {&gEfiAdapterInfoSanMacAddressGuid, u"gEfiAdapterInfoSanMacAddressGuid", kSanMacBytesShown},
    {&gEfiAdapterInfoUndiIpv6SupportGuid, u"gEfiAdapterInfoUndiIpv6SupportGuid",
     sizeof(EFI_ADAPTER_INFO_UNDI_IPV6_SUPPORT)},
};

// Compares by content, since Guid lies in the array the driver returned. The result is a row of
// kInfoTypes, so it needs no freeing.
const INFO_TYPE *KnownType(const EFI_GUID &Guid) {
  for (const INFO_TYPE &Each : kInfoTypes) {
    if (GuidEquals(&Guid, Each.Guid)) {
      return &Each;
    }
  }
  return nullptr;
}

// The content of a known type's block; the block is read only when it is as large as its type's layout.
CHAR16 *AppendKnownBlock(CHAR16 *Text, const INFO_TYPE &Type, const VOID *Block) {
  if (Type.Guid == &gEfiAdapterInfoMediaStateGuid) {
    // The cast keeps the low 32 bits: with a 64-bit status, EFI_NOT_READY (0x8000000000000006) is
    // passed as 6, and the whole status follows it.
    const EFI_STATUS State = static_cast<const EFI_ADAPTER_INFO_MEDIA_STATE *>(Block)->MediaState;
    return DumpAppend(Text, STR_AIP_MEDIA_STATE, UINT32(State), State);
  }
  if (Type.Guid == &gEfiAdapterInfoNetworkBootGuid) {
    const auto &Boot = *static_cast<const EFI_ADAPTER_INFO_NETWORK_BOOT *>(Block);
    return DumpAppend(Text, STR_AIP_NETWORK_BOOT, UINTN(Boot.iScsiIpv4BootCapablity),
                      UINTN(Boot.iScsiIpv6BootCapablity), UINTN(Boot.FCoeBootCapablity), UINTN(Boot.OffloadCapability),
                      UINTN(Boot.iScsiMpioCapability), UINTN(Boot.iScsiIpv4Boot), UINTN(Boot.iScsiIpv6Boot),
                      UINTN(Boot.FCoeBoot));
  }
  if (Type.Guid == &gEfiAdapterInfoSanMacAddressGuid) {
    const UINT8 *Mac = static_cast<const EFI_ADAPTER_INFO_SAN_MAC_ADDRESS *>(Block)->SanMacAddress.Addr;
    return DumpAppend(Text, STR_AIP_SAN_MAC, UINTN(Mac[0]), UINTN(Mac[1]), UINTN(Mac[2]), UINTN(Mac[3]), UINTN(Mac[4]),
                      UINTN(Mac[5]));
  }
  // Reached without a test of its own: a row added to kInfoTypes needs a branch above, or its
  // block would be read with this layout.
  return DumpAppend(Text, STR_AIP_UNDI_IPV6,
                    UINTN(static_cast<const EFI_ADAPTER_INFO_UNDI_IPV6_SUPPORT *>(Block)->Ipv6Support));
}

// A named type's information: its content, or why there is none.
CHAR16 *AppendInformation(CHAR16 *Text, EFI_ADAPTER_INFORMATION_PROTOCOL *Aip, EFI_GUID *Guid, const INFO_TYPE *Known) {
  VOID *Block = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = Aip->GetInformation(Aip, Guid, &Block, &Size);
  // Made after the call, when Block holds what the driver returned, so that every return below
  // releases it.
  ShellPoolGuard BlockGuard{Block};
  // A missing or short block becomes an error here, before AppendKnownBlock casts it. The size of
  // a type outside the table is not checked, as its block is never read.
  if (!EFI_ERROR(Status) && Known != nullptr && (Block == nullptr || Size < Known->BlockSize)) {
    Status = EFI_BAD_BUFFER_SIZE;
  }
  if (EFI_ERROR(Status)) {
    return DumpAppend(Text, STR_AIP_INFO_FAILED, Status);
  }
  return Known != nullptr ? AppendKnownBlock(Text, *Known, Block) : DumpAppend(Text, STR_AIP_UNRECOGNIZED, Guid);
}

CHAR16 *AppendType(CHAR16 *Text, EFI_ADAPTER_INFORMATION_PROTOCOL *Aip, UINTN Number, EFI_GUID *Guid) {
  const INFO_TYPE *Known = KnownType(*Guid);
  // Only a type outside the table is looked up by GUID. That name belongs to NameGuard, while a
  // name from kInfoTypes is static and must not be freed.
  CHAR16 *Name = Known == nullptr ? HandleParsingGuidName(Guid, nullptr) : nullptr;
  ShellPoolGuard NameGuard{Name};
  const CHAR16 *Shown = Known != nullptr ? Known->Name : Name;
  CHAR16 *Unknown = Shown == nullptr ? DumpText(STR_AIP_UNKNOWN_TYPE) : nullptr;
  ShellPoolGuard UnknownGuard{Unknown};
  if (Shown == nullptr && Unknown == nullptr) {
    // DumpAppend has not received Text yet, so it is freed here; the NULL result ends the caller's
    // loop.
    PoolFree(Text);
    return nullptr;
  }
  Text = DumpAppend(Text, STR_AIP_TYPE, Number, Guid);
  Text = Text != nullptr ? DumpAppend(Text, STR_AIP_TYPE_NAME, Shown != nullptr ? Shown : Unknown) : nullptr;
  // An unknown type shows nothing more.
  return Text != nullptr && Shown != nullptr ? AppendInformation(Text, Aip, Guid, Known) : Text;
}

}  // namespace

// NULL when the handle lacks the protocol or the text could not be built. A failing
// GetSupportedTypes still gives a text, which carries the status.
CHAR16 *EFIAPI AdapterInformationDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Aip =
      static_cast<EFI_ADAPTER_INFORMATION_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiAdapterInformationProtocolGuid));
  if (Aip == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  if (!Verbose) {
    return DumpText(STR_AIP_SHORT);
  }
  EFI_GUID *Types = nullptr;
  UINTN Count = 0;
  const EFI_STATUS Status = Aip->GetSupportedTypes(Aip, &Types, &Count);
  // Holds the array until the function returns, because AppendType is given pointers into it.
  ShellPoolGuard TypesGuard{Types};
  if (EFI_ERROR(Status)) {
    return DumpFormat(STR_AIP_TYPES_FAILED, Status);
  }
  CHAR16 *Text = DumpFormat(STR_AIP_TYPES);
  // Types are numbered from 1. With an empty list the heading stands alone, and a NULL Text stops
  // the loop.
  for (UINTN Index = 0; Text != nullptr && Types != nullptr && Index < Count; ++Index) {
    Text = AppendType(Text, Aip, Index + 1, &Types[Index]);
  }
  return Text;
}
