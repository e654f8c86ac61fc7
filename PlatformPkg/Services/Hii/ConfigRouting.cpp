// Routing configuration strings to the drivers that own their storage: the PATH of each section names
// the handle whose EFI_HII_CONFIG_ACCESS_PROTOCOL answers for it.
#include "ConfigRouting.h"

#include <Protocol/HiiConfigAccess.h>

#include "ConfigText.h"

namespace Hii {
namespace {

EFI_STATUS FindConfigAccess(HiiInstance &Hii, const ConfigHeader &Header, EFI_HII_CONFIG_ACCESS_PROTOCOL **Access) {
  const UINTN Size = Header.Path.Length / 2;
  UINT8 *Path = static_cast<UINT8 *>(Hii.Memory.Allocate(Size));
  if (Path == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EFI_NOT_FOUND;
  EFI_DEVICE_PATH_PROTOCOL *Remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Handle = nullptr;
  EFI_BOOT_SERVICES *Bs = Hii.Memory.BootServices();
  // Only a handle whose device path is the whole PATH owns the storage.
  if (DecodeHexBytes(Header.Path, Path, Size) && DevicePathSizeWithin(Remaining, Size) == Size &&
      !EFI_ERROR(Bs->LocateDevicePath(&gEfiHiiConfigAccessProtocolGuid, &Remaining, &Handle)) &&
      Remaining->Type == END_DEVICE_PATH_TYPE && Remaining->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    Status = Bs->HandleProtocol(Handle, &gEfiHiiConfigAccessProtocolGuid, reinterpret_cast<VOID **>(Access));
  }
  Hii.Memory.Free(Path);
  return Status;
}

// One section of a multi-configuration string handed to its driver. Driver is given a NUL-terminated
// copy of the section; its progress is mapped back into the caller's string.
template <typename Call>
EFI_STATUS ForEachSection(HiiInstance &Hii, const CHAR16 *Text, CHAR16 **Progress, Call Driver) {
  for (const CHAR16 *Start = Text; *Start != u'\0';) {
    ConfigHeader Header;
    const CHAR16 *ErrorAt;
    if (!ParseConfigHeader(Start, Header, &ErrorAt)) {
      *Progress = const_cast<CHAR16 *>(ErrorAt);
      return EFI_INVALID_PARAMETER;
    }
    const CHAR16 *End = SectionEnd(Header.End);
    EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = nullptr;
    EFI_STATUS Status = FindConfigAccess(Hii, Header, &Access);
    if (EFI_ERROR(Status)) {
      *Progress = const_cast<CHAR16 *>(Start);
      return Status;
    }
    CHAR16 *Copy = Ucs2Duplicate(Hii.Memory, Start, UINTN(End - Start));
    if (Copy == nullptr) {
      *Progress = const_cast<CHAR16 *>(Start);
      return EFI_OUT_OF_RESOURCES;
    }
    CHAR16 *DriverProgress = Copy;
    Status = Driver(*Access, Copy, &DriverProgress);
    const bool Inside = DriverProgress >= Copy && DriverProgress <= Copy + (End - Start);
    Hii.Memory.Free(Copy);
    if (EFI_ERROR(Status)) {
      *Progress = const_cast<CHAR16 *>(Inside ? Start + (DriverProgress - Copy) : Start);
      return Status;
    }
    Start = *End == u'\0' ? End : End + 1;
  }
  *Progress = const_cast<CHAR16 *>(Text + Ucs2Length(Text));
  return EFI_SUCCESS;
}

// The ASCII name at Name, when its NUL lies before End.
const CHAR8 *NameWithin(const UINT8 *Name, const UINT8 *End) {
  for (const UINT8 *Cursor = Name; Cursor < End; ++Cursor) {
    if (*Cursor == 0) {
      return reinterpret_cast<const CHAR8 *>(Name);
    }
  }
  return nullptr;
}

// Asks the driver for the whole of one buffer storage and adds its answer to Results.
VOID ExportStorage(HiiInstance &Hii, EFI_HII_CONFIG_ACCESS_PROTOCOL &Access, const UINT8 *Guid, const CHAR8 *Name,
                   const UINT8 *Path, UINTN PathSize, TextBuilder &Results) {
  TextBuilder Request(Hii.Memory);
  Request.Append(u"GUID=");
  Request.AppendHexBytes(Guid, sizeof(EFI_GUID));
  Request.Append(u"&NAME=");
  Request.AppendHexName(Name);
  Request.Append(u"&PATH=");
  Request.AppendHexBytes(Path, PathSize);
  CHAR16 *Text = Request.Take();
  if (Text == nullptr) {
    return;
  }
  CHAR16 *Progress = nullptr;
  CHAR16 *Answer = nullptr;
  if (!EFI_ERROR(Access.ExtractConfig(&Access, Text, &Progress, &Answer)) && Answer != nullptr) {
    if (Results.Length() > 0) {
      Results.Append(u"&");
    }
    Results.Append(Answer);
  }
  Hii.Memory.Free(Answer);
  Hii.Memory.Free(Text);
}

VOID ExportList(HiiInstance &Hii, const PackageListRecord &List, TextBuilder &Results) {
  EFI_BOOT_SERVICES *Bs = Hii.Memory.BootServices();
  VOID *Path = nullptr;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access = nullptr;
  if (List.DriverHandle == nullptr ||
      EFI_ERROR(Bs->HandleProtocol(List.DriverHandle, &gEfiDevicePathProtocolGuid, &Path)) ||
      EFI_ERROR(Bs->HandleProtocol(List.DriverHandle, &gEfiHiiConfigAccessProtocolGuid,
                                   reinterpret_cast<VOID **>(&Access)))) {
    return;
  }
  const UINTN PathSize = DevicePathSizeWithin(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path), 0x10000);
  for (const Package &Item : List.Packages) {
    if (Item.Type != EFI_HII_PACKAGE_FORMS || PathSize == 0) {
      continue;
    }
    const UINT8 *End = Item.Raw.Bytes + Item.Raw.Size;
    for (const UINT8 *Op = Item.Raw.Bytes + sizeof(EFI_HII_PACKAGE_HEADER); End - Op >= 2;) {
      const UINTN Length = Op[1] & 0x7F;
      if (Length < 2 || Length > UINTN(End - Op)) {
        break;
      }
      const UINT8 *OpEnd = Op + Length;
      // Buffer storages: the fixed part (with the GUID at its place), then the ASCII name.
      const UINTN Fixed = Op[0] == EFI_IFR_VARSTORE_OP       ? sizeof(EFI_IFR_VARSTORE)
                          : Op[0] == EFI_IFR_VARSTORE_EFI_OP ? sizeof(EFI_IFR_VARSTORE_EFI)
                                                             : 0;
      const UINTN GuidAt = Op[0] == EFI_IFR_VARSTORE_OP ? OFFSET_OF(EFI_IFR_VARSTORE, Guid)
                                                        : OFFSET_OF(EFI_IFR_VARSTORE_EFI, Guid);
      const CHAR8 *Name = Fixed != 0 && Length > Fixed ? NameWithin(Op + Fixed, OpEnd) : nullptr;
      if (Name != nullptr) {
        ExportStorage(Hii, *Access, Op + GuidAt, Name, static_cast<UINT8 *>(Path), PathSize, Results);
      }
      Op = OpEnd;
    }
  }
}

}  // namespace

EFI_STATUS EFIAPI ExtractConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  HiiInstance *Hii = FromConfigRouting(This);
  if (Progress != nullptr) {
    *Progress = Request;
  }
  if (Hii == nullptr || Request == nullptr || Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Results = nullptr;
  TextBuilder Joined(Hii->Memory);
  const EFI_STATUS Status = ForEachSection(
      *Hii, Request, Progress,
      [&](EFI_HII_CONFIG_ACCESS_PROTOCOL &Access, CHAR16 *Section, CHAR16 **SectionProgress) {
        CHAR16 *Answer = nullptr;
        const EFI_STATUS AccessStatus = Access.ExtractConfig(&Access, Section, SectionProgress, &Answer);
        if (!EFI_ERROR(AccessStatus) && Answer != nullptr) {
          if (Joined.Length() > 0) {
            Joined.Append(u"&");
          }
          Joined.Append(Answer);
        }
        Hii->Memory.Free(Answer);
        return AccessStatus;
      });
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Results = Joined.Take();
  return *Results != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI ExportConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, OUT EFI_STRING *Results) {
  HiiInstance *Hii = FromConfigRouting(This);
  if (Hii == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Results = nullptr;
  TextBuilder Joined(Hii->Memory);
  for (const PackageListRecord *List : Hii->Lists) {
    ExportList(*Hii, *List, Joined);
  }
  if (Joined.Failed()) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Joined.Length() == 0) {
    return EFI_NOT_FOUND;
  }
  *Results = Joined.Take();
  return *Results != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS EFIAPI RouteConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress) {
  HiiInstance *Hii = FromConfigRouting(This);
  if (Progress != nullptr) {
    *Progress = Configuration;
  }
  if (Hii == nullptr || Configuration == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return ForEachSection(*Hii, Configuration, Progress,
                        [](EFI_HII_CONFIG_ACCESS_PROTOCOL &Access, CHAR16 *Section, CHAR16 **SectionProgress) {
                          return Access.RouteConfig(&Access, Section, SectionProgress);
                        });
}

}  // namespace Hii
