// Routing configuration strings to the drivers that own their storage: the PATH of each section names
// the handle whose EFI_HII_CONFIG_ACCESS_PROTOCOL answers for it.
#include "ConfigRouting.h"

#include <Protocol/HiiConfigAccess.h>

#include "ConfigText.h"

namespace Hii {
namespace {

// Decodes the PATH digits into a pool buffer and has LocateDevicePath find the handle; bad digits,
// a malformed path or a failed lookup leave Status at EFI_NOT_FOUND. DevicePathSizeWithin must
// come before the lookup, which is given no length and relies on the end node. Its result must
// equal Size, so no bytes may trail that node.
EFI_STATUS FindConfigAccess(RoutingInstance &Routing, const ConfigHeader &Header,
                            EFI_HII_CONFIG_ACCESS_PROTOCOL **Access) {
  const UINTN Size = Header.Path.Length / 2;
  UINT8 *Path = static_cast<UINT8 *>(Routing.Memory.Allocate(Size));
  if (Path == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EFI_NOT_FOUND;
  // LocateDevicePath moves Remaining past the nodes it matched, so Path keeps the start of the
  // buffer for Free. When only a parent device matches, Remaining stops on an unmatched node
  // instead of the end node and the handle is refused.
  EFI_DEVICE_PATH_PROTOCOL *Remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Handle = nullptr;
  EFI_BOOT_SERVICES *Bs = Routing.Memory.BootServices();
  // Only a handle whose device path is the whole PATH owns the storage.
  if (DecodeHexBytes(Header.Path, Path, Size) && DevicePathSizeWithin(Remaining, Size) == Size &&
      !EFI_ERROR(Bs->LocateDevicePath(&gEfiHiiConfigAccessProtocolGuid, &Remaining, &Handle)) &&
      Remaining->Type == END_DEVICE_PATH_TYPE && Remaining->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    Status = Bs->HandleProtocol(Handle, &gEfiHiiConfigAccessProtocolGuid, reinterpret_cast<VOID **>(Access));
  }
  // Remaining points into this buffer, so it is released only after the last look at Remaining.
  Routing.Memory.Free(Path);
  return Status;
}

// One section of a multi-configuration string handed to its driver. Driver is given a NUL-terminated
// copy of the section; its progress is mapped back into the caller's string.
template <typename Call>
EFI_STATUS ForEachSection(RoutingInstance &Routing, const CHAR16 *Text, CHAR16 **Progress, Call Driver) {
  // Start sits on a "GUID=" with no '&' before it at the top of each pass. An empty Text makes no
  // pass and succeeds.
  for (const CHAR16 *Start = Text; *Start != u'\0';) {
    ConfigHeader Header;
    const CHAR16 *ErrorAt;
    if (!ParseConfigHeader(Start, Header, &ErrorAt)) {
      *Progress = const_cast<CHAR16 *>(ErrorAt);
      return EFI_INVALID_PARAMETER;
    }
    // The search starts behind PATH, so further elements such as OFFSET and WIDTH stay in this
    // section and only a following "&GUID=" closes it.
    const CHAR16 *End = SectionEnd(Header.End);
    EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = nullptr;
    EFI_STATUS Status = FindConfigAccess(Routing, Header, &Access);
    if (EFI_ERROR(Status)) {
      *Progress = const_cast<CHAR16 *>(Start);
      return Status;
    }
    CHAR16 *Copy = Ucs2Duplicate(Routing.Memory, Start, UINTN(End - Start));
    if (Copy == nullptr) {
      *Progress = const_cast<CHAR16 *>(Start);
      return EFI_OUT_OF_RESOURCES;
    }
    CHAR16 *DriverProgress = Copy;
    Status = Driver(*Access, Copy, &DriverProgress);
    // Only a pointer between Copy and its NUL can be mapped back. If the section starts at
    // character 40 of the caller's string, a driver stopping at Copy + 12 is reported as character
    // 52; a pointer outside the copy is reported as the section's start.
    const bool Inside = DriverProgress >= Copy && DriverProgress <= Copy + (End - Start);
    Routing.Memory.Free(Copy);
    if (EFI_ERROR(Status)) {
      *Progress = const_cast<CHAR16 *>(Inside ? Start + (DriverProgress - Copy) : Start);
      return Status;
    }
    // Steps over the joining '&', because ParseConfigHeader expects "GUID=" first.
    Start = *End == u'\0' ? End : End + 1;
  }
  *Progress = const_cast<CHAR16 *>(Text + StrLen(Text));
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI ExtractConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  RoutingInstance *Routing = FromConfigRouting(This);
  if (Progress != nullptr) {
    *Progress = Request;
  }
  if (Routing == nullptr || Request == nullptr || Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Results = nullptr;
  TextBuilder Joined(Routing->Memory);
  const EFI_STATUS Status =
      ForEachSection(*Routing, Request, Progress,
                     [&](EFI_HII_CONFIG_ACCESS_PROTOCOL &Access, CHAR16 *Section, CHAR16 **SectionProgress) {
                       CHAR16 *Answer = nullptr;
                       const EFI_STATUS AccessStatus = Access.ExtractConfig(&Access, Section, SectionProgress, &Answer);
                       if (!EFI_ERROR(AccessStatus) && Answer != nullptr) {
                         // A failed append is not seen here: the builder remembers it and Take
                         // returns null at the end.
                         Joined.AppendSection(Answer);
                       }
                       // The answer was copied into Joined, so the driver's string is released on
                       // each path, including a failed call that still set it.
                       Routing->Memory.Free(Answer);
                       return AccessStatus;
                     });
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Results = Joined.Take();
  return *Results != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// Sections reach their drivers one by one, and the first failure ends the walk. Sections delivered
// before it are not undone.
EFI_STATUS EFIAPI RouteConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress) {
  RoutingInstance *Routing = FromConfigRouting(This);
  if (Progress != nullptr) {
    *Progress = Configuration;
  }
  if (Routing == nullptr || Configuration == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return ForEachSection(*Routing, Configuration, Progress,
                        [](EFI_HII_CONFIG_ACCESS_PROTOCOL &Access, CHAR16 *Section, CHAR16 **SectionProgress) {
                          return Access.RouteConfig(&Access, Section, SectionProgress);
                        });
}

}  // namespace Hii
