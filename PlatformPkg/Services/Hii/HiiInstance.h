// The state of one HII database and the records it keeps.
#pragma once

#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>

#include "Pool.h"
#include "RoutingInstance.h"

namespace Hii {

struct StringRecord {
  EFI_STRING_ID Id;
  bool HasFont;
  UINT8 FontId;
  CHAR16 *Text;  // pool
};

struct ByteBuffer {
  UINT8 *Bytes;  // pool
  UINTN Size;
};

// A string package held as its strings, so that new and changed strings are exported as valid blocks.
struct StringPackage {
  CHAR8 *Language;  // pool; the primary language, then any secondary ones after ';'
  EFI_STRING_ID LanguageName;
  CHAR16 LanguageWindow[16];
  PoolArray<StringRecord> Strings;   // by rising id
  PoolArray<ByteBuffer> Extensions;  // extended blocks (font definitions among them), kept whole
};

// Any other package is kept as its bytes, header included.
struct Package {
  UINT8 Type;
  ByteBuffer Raw;
  StringPackage *Strings;  // for string packages, instead of Raw
};

struct PackageListRecord {
  EFI_GUID Guid;
  EFI_HANDLE DriverHandle;
  PoolArray<Package> Packages;  // in order, without the end package
};

struct NotifyRecord {
  UINT8 PackageType;
  EFI_GUID PackageGuid;
  EFI_HII_DATABASE_NOTIFY Function;
  EFI_HII_DATABASE_NOTIFY_TYPE NotifyType;
};

inline constexpr UINT64 kHiiInstanceSignature = 0x5345434956524948ULL;  // "HIIVRCES"

struct HiiInstance {
  UINT64 Signature;
  EFI_HII_DATABASE_PROTOCOL Database;
  EFI_HII_STRING_PROTOCOL String;
  RoutingInstance Routing;  // over Database
  Pool Memory;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  PoolArray<PackageListRecord *> Lists;
  PoolArray<NotifyRecord *> Notifications;
  bool HasCurrentLayout;
  EFI_GUID CurrentLayout;
};

HiiInstance *FromDatabase(const EFI_HII_DATABASE_PROTOCOL *This);
HiiInstance *FromString(const EFI_HII_STRING_PROTOCOL *This);

// The record behind an HII handle, or NULL when the handle is not one of this database's.
PackageListRecord *FindList(HiiInstance &Hii, EFI_HII_HANDLE Handle);

}  // namespace Hii
