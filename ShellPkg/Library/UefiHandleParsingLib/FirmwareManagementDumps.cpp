// What a device's firmware management shows: its package and, per firmware image, the image's descriptor.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/FirmwareManagement.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// The bytes of a descriptor of versions 1, 2 and 3.
constexpr UINTN kDescriptorSizes[] = {88, 96, 112};

// Receives the answers of GetImageInfo and owns the two pool buffers among them, so each return
// from the dump frees them.
struct IMAGE_INFO {
  EFI_FIRMWARE_IMAGE_DESCRIPTOR *Descriptors = nullptr;
  // Too small for a descriptor, so the first request is expected to fail and report the size
  // needed.
  UINTN Size = 1;
  UINT32 Version = 0;
  UINT8 Count = 0;
  UINTN DescriptorSize = 0;
  UINT32 PackageVersion = 0;
  CHAR16 *PackageVersionName = nullptr;

  ~IMAGE_INFO() {
    ShellFreeIfSet(Descriptors);
    ShellFreeIfSet(PackageVersionName);
  }
};

// Asks for the size first, then for the descriptors in a zeroed buffer of that size.
BOOLEAN ReadImageInfo(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *Fmp, IMAGE_INFO &Info) {
  // Captures by reference, so the second call passes the buffer and size that the first call led
  // to.
  auto Ask = [&] {
    return Fmp->GetImageInfo(Fmp, &Info.Size, Info.Descriptors, &Info.Version, &Info.Count, &Info.DescriptorSize,
                             &Info.PackageVersion, &Info.PackageVersionName);
  };
  // Success counts as failure here as well: without a buffer there would be no descriptors to
  // show.
  if (Ask() != EFI_BUFFER_TOO_SMALL) {
    return FALSE;
  }
  // The first call may already have set the name; the second overwrites the pointer, which would
  // leak it.
  ShellFreeIfSet(Info.PackageVersionName);
  Info.PackageVersionName = nullptr;
  Info.Descriptors = static_cast<EFI_FIRMWARE_IMAGE_DESCRIPTOR *>(PoolAllocZero(Info.Size));
  // Kept apart because the second call writes Info.Size again.
  const UINTN Allocated = Info.Size;
  if (Info.Descriptors == nullptr || EFI_ERROR(Ask())) {
    return FALSE;
  }
  // The buffer holds what was allocated, whatever size the second answer claims.
  Info.Size = Info.Size < Allocated ? Info.Size : Allocated;
  return TRUE;
}

// Descriptor Index as far as its version lays it out (the rest zero); FALSE past the end of the buffer.
BOOLEAN DescriptorAt(const IMAGE_INFO &Info, UINTN Index, EFI_FIRMWARE_IMAGE_DESCRIPTOR &Descriptor) {
  // Version must be 1 to 3, which FirmwareManagementProtocolDump checks before it gets here;
  // version 2 gives 96.
  const UINTN Step = kDescriptorSizes[Info.Version - 1];
  // The division counts whole descriptors only: 200 bytes of version 1 hold 200 / 88 = 2, so index
  // 2 is refused and the last 24 bytes are ignored.
  if (Index >= Info.Size / Step) {
    return FALSE;
  }
  Descriptor = {};
  CopyMem(&Descriptor, reinterpret_cast<const UINT8 *>(Info.Descriptors) + Index * Step, Step);
  return TRUE;
}

// Returns pool text that the caller frees. A bit's number is its index in kBits: Setting 5 has
// bits 0 and 2, which adds the updatable and authentication texts between the opening and closing
// ones.
CHAR16 *AttributesText(UINT64 Supported, UINT64 Setting) {
  if (Supported == 0) {
    return DumpText(STR_FMP_ATTRIBUTES_NONE);
  }
  constexpr EFI_STRING_ID kBits[] = {STR_FMP_IMAGE_UPDATABLE, STR_FMP_RESET_REQUIRED, STR_FMP_AUTHENTICATION_REQUIRED,
                                     STR_FMP_IN_USE, STR_FMP_UEFI_IMAGE};
  CHAR16 *Text = DumpFormat(STR_FMP_ATTRIBUTES_OPEN);
  for (UINTN Bit = 0; Text != nullptr && Bit < sizeof(kBits) / sizeof(kBits[0]); ++Bit) {
    if ((Setting & (UINT64(1) << Bit)) != 0) {
      Text = DumpAppend(Text, kBits[Bit]);
    }
  }
  return Text != nullptr ? DumpAppend(Text, STR_FMP_ATTRIBUTES_CLOSE) : nullptr;
}

// Takes over Text: the caller goes on with the returned text, or with null once the old one is
// freed.
CHAR16 *AppendDescriptor(CHAR16 *Text, UINTN Index, UINT32 Version, const EFI_FIRMWARE_IMAGE_DESCRIPTOR &Image) {
  CHAR16 *Attributes = AttributesText(Image.AttributesSupported, Image.AttributesSetting);
  ShellPoolGuard AttributesGuard{Attributes};
  if (Attributes == nullptr) {
    // DumpAppend would have freed Text, but this path never reaches it.
    PoolFree(Text);
    return nullptr;
  }
  Text = DumpAppend(Text, STR_FMP_IMAGE, Index, UINTN(Image.ImageIndex), &Image.ImageTypeId, Image.ImageId,
                    Image.ImageIdName != nullptr ? Image.ImageIdName : u"", Image.Version,
                    Image.VersionName != nullptr ? Image.VersionName : u"", UINT64(Image.Size),
                    Image.AttributesSupported, Attributes, Image.Compatibilities);
  // Older versions leave these fields zero in the copy, so they are printed only when the version
  // lays them out.
  if (Text != nullptr && Version >= 2) {
    Text = DumpAppend(Text, STR_FMP_IMAGE_LOWEST, Image.LowestSupportedImageVersion);
  }
  if (Text != nullptr && Version >= 3) {
    Text = DumpAppend(Text, STR_FMP_IMAGE_ATTEMPT, Image.LastAttemptVersion, Image.LastAttemptStatus,
                      UINT32(Image.HardwareInstance));
  }
  return Text;
}

// Whether some image has an index and two images share an id.
BOOLEAN IdsRepeat(const IMAGE_INFO &Info, UINTN Shown) {
  BOOLEAN Indexed = FALSE;
  BOOLEAN Repeated = FALSE;
  EFI_FIRMWARE_IMAGE_DESCRIPTOR One = {};
  EFI_FIRMWARE_IMAGE_DESCRIPTOR Other = {};
  for (UINTN Index = 0; Index < Shown && DescriptorAt(Info, Index, One); ++Index) {
    Indexed = Indexed || One.ImageIndex != 0;
    // Each image is compared with the later ones, which covers every pair once. After a match this
    // loop is skipped, but the outer one goes on because a later image may still supply the
    // nonzero index.
    for (UINTN Later = Index + 1; !Repeated && Later < Shown && DescriptorAt(Info, Later, Other); ++Later) {
      Repeated = One.ImageId == Other.ImageId;
    }
  }
  return Indexed && Repeated;
}

}  // namespace

CHAR16 *EFIAPI FirmwareManagementProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Fmp =
      static_cast<EFI_FIRMWARE_MANAGEMENT_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiFirmwareManagementProtocolGuid));
  if (Fmp == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  if (!Verbose) {
    return DumpText(STR_FMP_SHORT);
  }
  IMAGE_INFO Info;
  // The range check has to precede DescriptorAt, which uses the version as a table index.
  if (!ReadImageInfo(Fmp, Info) || Info.Version < 1 || Info.Version > 3) {
    return nullptr;
  }
  CHAR16 *Text =
      DumpFormat(STR_FMP_INFO, UINT64(Info.Size), UINTN(Info.Version), UINTN(Info.Count), UINT64(Info.DescriptorSize),
                 Info.PackageVersion, Info.PackageVersionName != nullptr ? Info.PackageVersionName : u"");
  // Only the descriptors the buffer holds are shown, however many the device counts.
  UINTN Shown = 0;
  // One copy is reused for each image; DescriptorAt overwrites it completely.
  EFI_FIRMWARE_IMAGE_DESCRIPTOR Image = {};
  for (; Text != nullptr && Shown < Info.Count && DescriptorAt(Info, Shown, Image); ++Shown) {
    Text = AppendDescriptor(Text, Shown, Info.Version, Image);
  }
  if (Text != nullptr && IdsRepeat(Info, Shown)) {
    Text = DumpAppend(Text, STR_FMP_NOT_UNIQUE);
  }
  return Text;
}
