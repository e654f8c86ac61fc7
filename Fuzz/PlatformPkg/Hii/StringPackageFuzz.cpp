// String packages from outside: the header, every block and SCSU text must be read within bounds, and
// what the walker reports must be consistent. A package the database takes must come back out of it as
// valid blocks that read back the same, and leave no memory behind when removed.
#include <HiiServices.h>
#include <Protocol/HiiDatabase.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Machine.h"
#include "Scsu.h"
#include "StringBlocks.h"

namespace {

struct Checked {
  const UINT8 *Begin;
  const UINT8 *End;
  UINTN LastId;
};

EFI_STATUS OnString(VOID *Context, const Hii::StringBlockItem &Item) {
  Checked &State = *static_cast<Checked *>(Context);
  if (Item.Id <= State.LastId) {
    std::abort();  // ids must rise
  }
  State.LastId = Item.Id;
  if (Item.Text == nullptr) {
    return EFI_SUCCESS;
  }
  if (Item.Text < State.Begin || Item.TextSize > UINTN(State.End - Item.Text)) {
    std::abort();
  }
  if (Item.Encoding == Hii::StringEncoding::Scsu) {
    UINTN Length, Consumed;
    if (Hii::ScsuDecode(Item.Text, Item.TextSize, nullptr, &Length, &Consumed) != EFI_SUCCESS ||
        Consumed != Item.TextSize) {
      std::abort();  // the walker measured this text with the same decoder
    }
    std::vector<CHAR16> Text(Length + 1);
    (void)Hii::ScsuDecode(Item.Text, Item.TextSize, Text.data(), &Length, &Consumed);
  }
  return EFI_SUCCESS;
}

EFI_STATUS OnExtension(VOID *Context, const UINT8 *Block, UINTN Size) {
  const Checked &State = *static_cast<Checked *>(Context);
  if (Block < State.Begin || Size > UINTN(State.End - Block)) {
    std::abort();
  }
  return EFI_SUCCESS;
}

EFI_HII_DATABASE_PROTOCOL *Database(hostfw::Machine &Machine) {
  static EFI_HII_DATABASE_PROTOCOL *Protocol = nullptr;
  if (Protocol == nullptr) {
    EFI_HANDLE Handle = nullptr;
    if (HiiServicesInstall(Machine.SystemTable(), &Handle) != EFI_SUCCESS ||
        Machine.BootServices()->HandleProtocol(Handle, &gEfiHiiDatabaseProtocolGuid,
                                               reinterpret_cast<VOID **>(&Protocol)) != EFI_SUCCESS) {
      std::abort();
    }
    // One list in and out first, so that the database's own list of lists exists before memory is counted.
    UINT8 Empty[24] = {};
    Empty[16] = 24;
    Empty[20] = 4;
    Empty[23] = EFI_HII_PACKAGE_END;
    EFI_HII_HANDLE List = nullptr;
    if (Protocol->NewPackageList(Protocol, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(Empty), nullptr,
                                 &List) != EFI_SUCCESS ||
        Protocol->RemovePackageList(Protocol, List) != EFI_SUCCESS) {
      std::abort();
    }
  }
  return Protocol;
}

std::vector<UINT8> Export(EFI_HII_DATABASE_PROTOCOL *Db, EFI_HII_HANDLE Handle) {
  UINTN Size = 0;
  if (Db->ExportPackageLists(Db, Handle, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    std::abort();
  }
  std::vector<UINT8> Bytes(Size);
  if (Db->ExportPackageLists(Db, Handle, &Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Bytes.data())) !=
      EFI_SUCCESS) {
    std::abort();
  }
  return Bytes;
}

EFI_HII_HANDLE Publish(EFI_HII_DATABASE_PROTOCOL *Db, const std::vector<UINT8> &List) {
  EFI_HII_HANDLE Handle = nullptr;
  const EFI_STATUS Status =
      Db->NewPackageList(Db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()), nullptr, &Handle);
  return Status == EFI_SUCCESS ? Handle : nullptr;
}

// The package as the one package of a list; its own length field is set to the input's size.
void RoundTrip(const uint8_t *Data, size_t Size) {
  if (Size < sizeof(EFI_HII_PACKAGE_HEADER) || Size > 0xFFFFFF) {
    return;
  }
  static hostfw::Machine *Machine = new hostfw::Machine();
  EFI_HII_DATABASE_PROTOCOL *Db = Database(*Machine);
  const std::size_t Blocks = Machine->GetMemory().PoolBlocks();
  std::vector<UINT8> List(sizeof(EFI_HII_PACKAGE_LIST_HEADER), 0);
  List.insert(List.end(), Data, Data + Size);
  const UINT32 Header = UINT32(Size) | (UINT32(EFI_HII_PACKAGE_STRINGS) << 24);
  std::memcpy(&List[sizeof(EFI_HII_PACKAGE_LIST_HEADER)], &Header, sizeof Header);
  const UINT32 End = UINT32(sizeof(EFI_HII_PACKAGE_HEADER)) | (UINT32(EFI_HII_PACKAGE_END) << 24);
  List.insert(List.end(), reinterpret_cast<const UINT8 *>(&End), reinterpret_cast<const UINT8 *>(&End) + 4);
  const UINT32 Length = UINT32(List.size());
  std::memcpy(&List[16], &Length, sizeof Length);

  const EFI_HII_HANDLE First = Publish(Db, List);
  if (First != nullptr) {
    const std::vector<UINT8> Exported = Export(Db, First);
    if (Db->RemovePackageList(Db, First) != EFI_SUCCESS) {
      std::abort();
    }
    const EFI_HII_HANDLE Second = Publish(Db, Exported);
    if (Second == nullptr || Export(Db, Second) != Exported || Db->RemovePackageList(Db, Second) != EFI_SUCCESS) {
      std::abort();  // what the database writes it must read back unchanged
    }
  }
  if (Machine->GetMemory().PoolBlocks() != Blocks) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const CHAR8 *Language;
  UINTN LanguageLength, BlocksSize;
  const UINT8 *Blocks;
  if (Hii::ParseStringPackageHeader(Data, Size, &Language, &LanguageLength, &Blocks, &BlocksSize) != EFI_SUCCESS) {
    return 0;
  }
  Checked State = {Data, Data + Size, 0};
  (void)Hii::WalkStringBlocks(Blocks, BlocksSize, {OnString, OnExtension, &State});
  RoundTrip(Data, Size);
  return 0;
}
