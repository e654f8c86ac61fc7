// Keyboard layouts: found in the layout packages of every list; one of them may be made current.
#include "Database.h"

namespace Hii {
namespace {

constexpr UINTN kPackageHeaderSize = sizeof(EFI_HII_KEYBOARD_PACKAGE_HDR);
constexpr UINTN kLayoutHeaderSize = sizeof(EFI_HII_KEYBOARD_LAYOUT);

// Layouts follow one another at whatever length they have, so their fields may be unaligned and
// are put together from bytes, low byte first: 0x34 0x12 reads as 0x1234.
UINT16 ReadU16(const UINT8 *At) {
  return UINT16(At[0] | (At[1] << 8));
}
UINT32 ReadU32(const UINT8 *At) {
  return UINT32(ReadU16(At)) | (UINT32(ReadU16(At + 2)) << 16);
}

// Calls Visit(Layout, Length) for each layout of every list until it returns true.
template <typename Visitor>
const UINT8 *FindLayout(HiiInstance &Hii, Visitor Visit) {
  for (const PackageListRecord *List : Hii.Lists) {
    for (const Package &Item : List->Packages) {
      if (Item.Type != EFI_HII_PACKAGE_KEYBOARD_LAYOUT) {
        continue;
      }
      const UINT8 *Layout = Item.Raw.Bytes + kPackageHeaderSize;
      // The layout count follows the package header. Count and lengths are used here without
      // bounds checks, so the package must meet the conditions of KeyboardPackageValid. The
      // pointer returned aims into the package's own bytes and lasts only as long as they do.
      for (UINTN Index = 0; Index < ReadU16(Item.Raw.Bytes + sizeof(EFI_HII_PACKAGE_HEADER)); ++Index) {
        if (Visit(Layout)) {
          return Layout;
        }
        Layout += ReadU16(Layout);
      }
    }
  }
  return nullptr;
}

// The GUID may lie at an odd address inside the layout, so it is copied bytewise into an aligned
// local before the comparison.
bool LayoutHasGuid(const UINT8 *Layout, const EFI_GUID &Guid) {
  EFI_GUID LayoutGuid;
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    reinterpret_cast<UINT8 *>(&LayoutGuid)[Index] = Layout[OFFSET_OF(EFI_HII_KEYBOARD_LAYOUT, Guid) + Index];
  }
  return GuidEquals(&LayoutGuid, &Guid);
}

// An EVT_NOTIFY_SIGNAL event must have a notify function, even when it is created only to be
// signalled.
VOID EFIAPI IgnoreSignal(IN EFI_EVENT, IN VOID *) {}

}  // namespace

bool KeyboardPackageValid(const UINT8 *Package, UINTN Size) {
  if (Size < kPackageHeaderSize) {
    return false;
  }
  UINTN At = kPackageHeaderSize;
  for (UINTN Index = 0; Index < ReadU16(Package + sizeof(EFI_HII_PACKAGE_HEADER)); ++Index) {
    // At never passes Size, because each accepted Length fits in what remains, so this subtraction
    // cannot wrap.
    if (Size - At < kLayoutHeaderSize) {
      return false;
    }
    const UINTN Length = ReadU16(Package + At);
    const UINTN Descriptors = Package[At + OFFSET_OF(EFI_HII_KEYBOARD_LAYOUT, DescriptorCount)];
    const UINTN StringsAt = ReadU32(Package + At + OFFSET_OF(EFI_HII_KEYBOARD_LAYOUT, LayoutDescriptorStringOffset));
    // A layout must hold its header and all its descriptors, end within the package, and have its
    // string offset no further than its own end. The lower bound also makes Length nonzero, so
    // FindLayout moves forward with every step.
    if (Length < kLayoutHeaderSize + Descriptors * sizeof(EFI_KEY_DESCRIPTOR) || Length > Size - At ||
        StringsAt > Length) {
      return false;
    }
    At += Length;
  }
  return true;
}

EFI_STATUS EFIAPI FindKeyboardLayouts(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN OUT UINT16 *KeyGuidBufferLength,
                                      OUT EFI_GUID *KeyGuidBuffer) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || KeyGuidBufferLength == nullptr || (*KeyGuidBufferLength > 0 && KeyGuidBuffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Count = 0;
  // Only whole GUIDs are written: a buffer of 40 bytes has room for two.
  const UINTN Room = *KeyGuidBufferLength / sizeof(EFI_GUID);
  // Returning false keeps the walk going through every layout. Counting continues after the room
  // is used up, because the full count gives the size to report. A GUID found in two packages is
  // listed twice.
  FindLayout(*Hii, [&](const UINT8 *Layout) {
    if (Count < Room) {
      Hii->Memory.Copy(&KeyGuidBuffer[Count], Layout + OFFSET_OF(EFI_HII_KEYBOARD_LAYOUT, Guid), sizeof(EFI_GUID));
    }
    ++Count;
    return false;
  });
  if (Count == 0) {
    return EFI_NOT_FOUND;
  }
  const UINTN Needed = Count * sizeof(EFI_GUID);
  // 4095 layouts need 65520 bytes and can still be reported; 4096 need 65536 and cannot.
  if (Needed > 0xFFFF) {
    return EFI_OUT_OF_RESOURCES;  // more layouts than a UINT16 length can describe
  }
  // This is decided before the caller's length is overwritten. With two layouts and a 16-byte
  // buffer, one GUID is copied, the length becomes 32 and the result is EFI_BUFFER_TOO_SMALL.
  const bool Fits = Needed <= *KeyGuidBufferLength;
  *KeyGuidBufferLength = UINT16(Needed);
  return Fits ? EFI_SUCCESS : EFI_BUFFER_TOO_SMALL;
}

EFI_STATUS EFIAPI GetKeyboardLayout(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN CONST EFI_GUID *KeyGuid,
                                    IN OUT UINT16 *KeyboardLayoutLength, OUT EFI_HII_KEYBOARD_LAYOUT *KeyboardLayout) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || KeyboardLayoutLength == nullptr || (*KeyboardLayoutLength > 0 && KeyboardLayout == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (KeyGuid == nullptr && !Hii->HasCurrentLayout) {
    return EFI_NOT_FOUND;
  }
  // The current layout is remembered by GUID, not by pointer, and looked up on each call. If its
  // package has since been removed, the lookup ends in EFI_NOT_FOUND.
  const EFI_GUID Wanted = KeyGuid != nullptr ? *KeyGuid : Hii->CurrentLayout;
  const UINT8 *Layout = FindLayout(*Hii, [&](const UINT8 *Candidate) { return LayoutHasGuid(Candidate, Wanted); });
  if (Layout == nullptr) {
    return EFI_NOT_FOUND;
  }
  const UINT16 Length = ReadU16(Layout);
  if (Length > *KeyboardLayoutLength) {
    *KeyboardLayoutLength = Length;
    return EFI_BUFFER_TOO_SMALL;
  }
  Hii->Memory.Copy(KeyboardLayout, Layout, Length);
  *KeyboardLayoutLength = Length;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetKeyboardLayout(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN CONST EFI_GUID *KeyGuid) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || KeyGuid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (FindLayout(*Hii, [&](const UINT8 *Candidate) { return LayoutHasGuid(Candidate, *KeyGuid); }) == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Choosing the layout that is already current succeeds without signalling the group again.
  if (Hii->HasCurrentLayout && GuidEquals(&Hii->CurrentLayout, KeyGuid)) {
    return EFI_SUCCESS;
  }
  // The new layout is stored before the signal, so a listener that calls GetKeyboardLayout with a
  // null GUID gets the new one.
  Hii->CurrentLayout = *KeyGuid;
  Hii->HasCurrentLayout = true;
  // Those who follow the layout wait on the event group.
  EFI_BOOT_SERVICES *Bs = Hii->Memory.BootServices();
  EFI_EVENT Event;
  // Signalling one member of an event group signals all its members, so a short-lived event in the
  // group is enough to reach the listeners and can be closed at once.
  const EFI_STATUS Status =
      Bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, IgnoreSignal, nullptr, &gEfiHiiKeyBoardLayoutGuid, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Bs->SignalEvent(Event);
  Bs->CloseEvent(Event);
  return EFI_SUCCESS;
}

}  // namespace Hii
