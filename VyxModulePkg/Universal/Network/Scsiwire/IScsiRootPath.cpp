// Strict: the server is a dotted-decimal address, the protocol empty or TCP's 6, the port only digits and a
// real port, the name an iqn. name of at most 223 characters.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

#include "IScsiConfigText.h"
#include "IScsiNames.h"
#include "IScsiRootPath.h"

namespace {

constexpr CHAR8 kPrefix[] = "iscsi:";
constexpr UINTN kPrefixLength = sizeof(kPrefix) - 1;
constexpr UINTN kFields = 5;

}  // namespace

EFI_STATUS IscsiParseRootPath(const UINT8 *Option, UINTN Length, ISCSI_SESSION_SETTINGS *Config) {
  if (Length <= kPrefixLength || CompareMem(Option, kPrefix, kPrefixLength) != 0) {
    return EFI_NOT_FOUND;
  }
  CHAR8 Text[256];
  const UINTN TextLength = Length - kPrefixLength;
  if (TextLength >= sizeof(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(Text, Option + kPrefixLength, TextLength);
  Text[TextLength] = '\0';
  CHAR8 *Field[kFields] = {Text};
  UINTN Count = 1;
  for (UINTN At = 0; At < TextLength && Count < kFields; ++At) {
    if (Text[At] == ':') {
      Text[At] = '\0';
      Field[Count++] = Text + At + 1;
    }
  }
  if (Count < kFields) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR8 *Server = Field[0], *Protocol = Field[1], *Port = Field[2], *Lun = Field[3], *Name = Field[4];
  const UINTN NameLength = AsciiStrnLenS(Name, sizeof(Text));
  if (Server[0] == '\0' || NameLength == 0 || NameLength >= ISCSI_NAME_SIZE ||
      (Protocol[0] != '\0' && (Protocol[0] != '6' || Protocol[1] != '\0'))) {
    return EFI_INVALID_PARAMETER;
  }
  ISCSI_SESSION_SETTINGS Found = *Config;
  EFI_STATUS Status = IscsiParseIp4(Server, &Found.TargetIp);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT16 TargetPort = ISCSI_DEFAULT_PORT;  // the packed record's field may lie at an odd address
  if (Port[0] != '\0' && !IscsiParsePort(Port, &TargetPort)) {
    return EFI_INVALID_PARAMETER;
  }
  Found.TargetPort = TargetPort;
  ZeroMem(Found.BootLun, sizeof(Found.BootLun));
  if (Lun[0] != '\0' && EFI_ERROR(Status = IscsiParseLun(Lun, Found.BootLun))) {
    return Status;
  }
  if (EFI_ERROR(Status = IscsiNormalizeIqn(Name, NameLength))) {
    return Status;
  }
  CopyMem(Found.TargetName, Name, NameLength + 1);
  *Config = Found;
  return EFI_SUCCESS;
}
