// Picking one configuration, current or alternative, out of a multi-configuration response.
#include "ConfigRouting.h"
#include "ConfigText.h"

namespace Hii {
namespace {

// A device path given by a caller is read up to its end node, within this bound.
constexpr UINTN kDevicePathLimit = 0x10000;

struct Section {
  ConfigHeader Header;
  bool Alternative;
  UINT16 AltCfgId;
  const CHAR16 *Body;  // after the header and any ALTCFG element
  const CHAR16 *End;
};

bool ParseSection(const CHAR16 *Text, Section &Result) {
  const CHAR16 *ErrorAt;
  if (!ParseConfigHeader(Text, Result.Header, &ErrorAt)) {
    return false;
  }
  Result.End = SectionEnd(Result.Header.End);
  Result.Body = Result.Header.End;
  Result.Alternative = StartsWith(Result.Body, u"&ALTCFG=");
  if (Result.Alternative) {
    UINT8 Id[2];
    const TextSpan Digits = {Result.Body + 8, 4};
    if (Result.End - Digits.Start < 4 || !DecodeHexBytes(Digits, Id, 2) ||
        (Digits.Start[4] != u'&' && Digits.Start + 4 != Result.End)) {
      return false;
    }
    Result.AltCfgId = UINT16((Id[0] << 8) | Id[1]);
    Result.Body = Digits.Start + 4;
  }
  return true;
}

bool Matches(const Section &Candidate, const EFI_GUID *Guid, const CHAR16 *Name,
             const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const UINT16 *AltCfgId) {
  if (Guid != nullptr &&
      !HexSpellsBytes(Candidate.Header.Guid, reinterpret_cast<const UINT8 *>(Guid), sizeof(EFI_GUID))) {
    return false;
  }
  if (Name != nullptr && !HexSpellsName(Candidate.Header.Name, Name)) {
    return false;
  }
  if (DevicePath != nullptr) {
    const UINTN Size = DevicePathSizeWithin(DevicePath, kDevicePathLimit);
    if (Size == 0 || !HexSpellsBytes(Candidate.Header.Path, reinterpret_cast<const UINT8 *>(DevicePath), Size)) {
      return false;
    }
  }
  if (AltCfgId == nullptr) {
    return !Candidate.Alternative;
  }
  return Candidate.Alternative && Candidate.AltCfgId == *AltCfgId;
}

}  // namespace

EFI_STATUS EFIAPI GetAltConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, IN CONST EFI_STRING ConfigResp,
                               IN CONST EFI_GUID *Guid, IN CONST EFI_STRING Name,
                               IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, IN CONST UINT16 *AltCfgId,
                               OUT EFI_STRING *AltCfgResp) {
  RoutingInstance *Routing = FromConfigRouting(This);
  if (Routing == nullptr || ConfigResp == nullptr || AltCfgResp == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (const CHAR16 *Cursor = ConfigResp; *Cursor != u'\0';) {
    Section Candidate;
    if (!ParseSection(Cursor, Candidate)) {
      return EFI_INVALID_PARAMETER;
    }
    if (Matches(Candidate, Guid, Name, DevicePath, AltCfgId)) {
      TextBuilder Result(Routing->Memory);
      Result.Append(Cursor, UINTN(Candidate.Header.End - Cursor));
      Result.Append(Candidate.Body, UINTN(Candidate.End - Candidate.Body));
      *AltCfgResp = Result.Take();
      return *AltCfgResp != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
    }
    Cursor = *Candidate.End == u'\0' ? Candidate.End : Candidate.End + 1;
  }
  return EFI_NOT_FOUND;
}

}  // namespace Hii
