// What a PCI function shows: where it sits, its ROM, its identity and the first 64 bytes of its configuration.
#include <Protocol/PciIo.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

constexpr UINTN kHeaderSize = 64;
constexpr UINTN kRowSize = 16;

}  // namespace

CHAR16 *EFIAPI PciIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *PciIo = static_cast<EFI_PCI_IO_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiPciIoProtocolGuid));
  if (!Verbose || PciIo == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  // What the driver fails to read or locate shows as zeros.
  UINT8 Header[kHeaderSize] = {};
  PciIo->Pci.Read(PciIo, EfiPciIoWidthUint8, 0, kHeaderSize, Header);
  UINTN Segment = 0;
  UINTN Bus = 0;
  UINTN Device = 0;
  UINTN Function = 0;
  PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function);
  CHAR16 *Text = DumpFormat(STR_PCI_IO_INFO, Segment, Bus, Device, Function, PciIo->RomSize, PciIo->RomImage,
                            UINTN(Header[0] | Header[1] << 8), UINTN(Header[2] | Header[3] << 8), UINTN(Header[9]),
                            UINTN(Header[10]), UINTN(Header[11]));
  for (UINTN Index = 0; Index < kHeaderSize && Text != nullptr; ++Index) {
    Text = DumpAppend(Text, Index % kRowSize == 0 ? STR_PCI_IO_ROW_BYTE : STR_PCI_IO_BYTE, UINTN(Header[Index]));
  }
  return Text;
}
