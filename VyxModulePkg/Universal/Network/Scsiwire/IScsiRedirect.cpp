/*
 * Reads the address a target names in its login answer and puts it into the session settings. The
 * data is split in place into a list of items, and the TargetAddress ones are taken in order until
 * one parses. Address and port pass through locals, so the settings change only after a whole item
 * was accepted. The list is freed before returning, whatever the items held.
 */
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

#include "IScsiConfigText.h"
#include "IScsiRedirect.h"
#include "IScsiTextKeys.h"

namespace {

// One TargetAddress value into Ip and Port; both are written only when the whole value is good.
EFI_STATUS ParseTargetAddress(const CHAR8 *Value, EFI_IPv4_ADDRESS *Ip, UINT16 *Port) {
  // This also turns away host names that begin with a letter and bracketed IPv6 addresses.
  if (Value[0] < '0' || Value[0] > '9') {
    return EFI_INVALID_PARAMETER;
  }
  UINTN AddressEnd = 0;
  while (Value[AddressEnd] != '\0' && Value[AddressEnd] != ':' && Value[AddressEnd] != ',') {
    AddressEnd++;
  }
  if (Value[AddressEnd] == ',' || AddressEnd >= ISCSI_IP4_TEXT_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR8 Address[ISCSI_IP4_TEXT_SIZE];
  CopyMem(Address, Value, AddressEnd);
  Address[AddressEnd] = '\0';
  UINT16 Found = ISCSI_DEFAULT_PORT;
  if (Value[AddressEnd] == ':') {
    CHAR8 Digits[6];  // up to 65535, then the tag is not ours to read
    const CHAR8 *From = Value + AddressEnd + 1;
    UINTN Length = 0;
    while (From[Length] != '\0' && From[Length] != ',' && Length < sizeof(Digits) - 1) {
      Digits[Length] = From[Length];
      Length++;
    }
    Digits[Length] = '\0';
    if ((From[Length] != '\0' && From[Length] != ',') || !IscsiParsePort(Digits, &Found)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  EFI_IPv4_ADDRESS Parsed;
  const EFI_STATUS Status = IscsiParseIp4(Address, &Parsed);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Ip = Parsed;
  *Port = Found;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS IscsiTakeRedirect(CHAR8 *Data, UINT32 Length, ISCSI_SESSION_SETTINGS *Config) {
  EFI_LIST_ENTRY *Keys = IscsiSplitTextKeys(Data, Length);
  if (Keys == nullptr) {
    return EFI_PROTOCOL_ERROR;
  }
  EFI_STATUS Result = EFI_NOT_FOUND;
  for (const CHAR8 *Value; (Value = IscsiTakeTextValue(Keys, "TargetAddress")) != nullptr;) {
    EFI_IPv4_ADDRESS Ip;
    UINT16 Port;
    Result = ParseTargetAddress(Value, &Ip, &Port);
    if (!EFI_ERROR(Result)) {
      Config->TargetIp = Ip;
      Config->TargetPort = Port;
      Result = EFI_MEDIA_CHANGED;
      break;
    }
  }
  IscsiFreeTextKeys(Keys);
  return Result;
}
