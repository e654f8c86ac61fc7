// The configuration database service: its state (module globals) and the workers behind the protocols.
// Token numbers are global: 1 ... PeiTokenCount belong to the earlier phase's database, the rest to the
// driver's own.
#pragma once

#include <Guid/PcdDataBase.h>
#include <Library/BaseLib.h>
#include <Library/TplLockLib.h>
#include <Protocol/Pcd.h>
#include <Protocol/PiPcdInfo.h>

struct PCD_DATABASE {
  PCD_DATABASE_HEADER *PeiDb;  // the HOB data itself, or a zeroed header when there is no HOB
  PCD_DATABASE_HEADER *DxeDb;  // a pool copy of the section's database
};

struct PCD_CALLBACK_ENTRY {
  EFI_LIST_ENTRY Node;
  PCD_PROTOCOL_CALLBACK CallbackFn;
};

// Where the images as built lie, for SKU changes; the earlier phase's may be absent.
struct PCD_IMAGES {
  const UINT8 *DxeSection;
  UINTN DxeSectionSize;
  const UINT8 *PeiImage;
  UINTN PeiImageSize;
  UINTN PeiDbAvailable;  // bytes of the HOB that holds the earlier phase's database
};

extern PCD_DATABASE mPcdDatabase;
extern PCD_IMAGES mPcdImages;
extern UINTN PeiTokenCount;
extern UINTN DxeTokenCount;
extern UINTN PeiPlainTokenCount;
extern UINTN DxePlainTokenCount;
extern UINTN mPcdTotalTokenCount;
extern EFI_LIST_ENTRY *mCallbackFnTable;
extern TPL_LOCK mPcdDatabaseLock;

inline constexpr const CHAR8 *PcdModuleTag = "Pcdstore";

// Start-up (Init.cpp, Protocols.cpp): loads the databases, installs the protocols, locks the variables.
EFI_STATUS PcdstoreInit(IN EFI_HANDLE ImageHandle);
EFI_STATUS PcdInstallProtocols(IN OUT EFI_HANDLE *Handle);

// Loading (Load.cpp). Checks both databases and takes the DXE one into pool; nothing is kept on failure.
EFI_STATUS PcdLoadDatabases(IN CONST VOID *DxeSection, IN UINTN DxeSectionSize, IN VOID *PeiDb OPTIONAL,
                            IN UINTN PeiDbSize, IN CONST VOID *PeiImage OPTIONAL, IN UINTN PeiImageSize);
EFI_STATUS ApplySkuDelta(IN UINT64 SkuId, IN BOOLEAN IncludePei);

// The tables of one database.
UINT8 *DatabaseBytes(IN BOOLEAN IsPei);
BOOLEAN IsPeiToken(IN UINTN TokenNumber);
BOOLEAN IsValidToken(IN UINTN TokenNumber);
BOOLEAN IsPlainToken(IN UINTN TokenNumber);
UINT32 *LocalTokenTable(IN BOOLEAN IsPei);
PCD_EX_MAP_ENTRY *ExMapTable(IN BOOLEAN IsPei);
EFI_GUID *GuidTable(IN BOOLEAN IsPei);
UINT8 *StringTable(IN BOOLEAN IsPei);
BOOLEAN ExMapIsEmpty(IN BOOLEAN IsPei);

// Workers (Workers.cpp, Sizes.cpp, Variables.cpp).
UINT32 LookupLocalTokenWord(IN BOOLEAN IsPei, IN UINTN TokenNumber);
UINTN SizeTableIndexOf(IN UINTN LocalIndex, IN BOOLEAN IsPei);
UINTN ReadBufferTokenSize(IN UINTN Index, OUT UINTN *MaxSize);
BOOLEAN WriteBufferTokenSize(IN UINTN Index, IN OUT UINTN *CurrentSize);
UINTN DxePcdGetSize(IN UINTN TokenNumber);
UINTN MapExToken(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber);
VOID *ReadTokenValue(IN UINTN TokenNumber, IN UINTN GetSize);
VOID *ReadExTokenValue(IN CONST EFI_GUID *Guid, IN UINTN ExTokenNumber, IN UINTN GetSize);
EFI_STATUS WriteTokenValue(IN UINTN TokenNumber, IN CONST VOID *Data, IN OUT UINTN *Size, IN BOOLEAN PtrType);
EFI_STATUS WriteExTokenValue(IN UINTN ExTokenNumber, IN CONST EFI_GUID *Guid, IN CONST VOID *Data, IN OUT UINTN *Size,
                             IN BOOLEAN PtrType);
VOID *ReadHiiTokenValue(IN BOOLEAN IsPei, IN UINTN TokenNumber, IN UINT32 Word, IN UINTN GetSize);
EFI_STATUS WriteHiiTokenValue(IN BOOLEAN IsPei, IN UINT32 Word, IN CONST VOID *Data, IN UINTN Size);
VOID CollectHiiVariableDefaults(IN CONST EFI_GUID *VariableGuid, IN CONST CHAR16 *VariableName, OUT UINTN *Size,
                                OUT UINT8 *Buffer OPTIONAL);
VOID EFIAPI LockHiiVariables(IN EFI_EVENT Event, IN VOID *Context);

// Enumeration, information and SKUs (Enumeration.cpp, Info.cpp, Sku.cpp).
VOID PcdCreateTokenSpaceBuffer();
EFI_STATUS EFIAPI DxePcdGetNextToken(IN CONST EFI_GUID *Guid OPTIONAL, IN OUT UINTN *TokenNumber);
EFI_STATUS EFIAPI DxePcdGetNextTokenSpace(IN OUT CONST EFI_GUID **Guid);
EFI_STATUS EFIAPI DxeGetPcdInfoGetInfo(IN UINTN TokenNumber, OUT EFI_PCD_INFO *PcdInfo);
EFI_STATUS EFIAPI DxeGetPcdInfoGetInfoEx(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, OUT EFI_PCD_INFO *PcdInfo);
UINTN EFIAPI DxeGetPcdInfoGetSku();
VOID EFIAPI DxePcdSetSku(IN UINTN SkuId);

// Set-notifications (Callbacks.cpp).
EFI_STATUS PcdCreateCallbackTable();
VOID NotifyTokenSet(IN UINTN ExTokenNumber, IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, IN CONST VOID *Data,
                    IN UINTN Size);
EFI_STATUS EFIAPI DxeRegisterCallBackOnSet(IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN TokenNumber,
                                           IN PCD_PROTOCOL_CALLBACK Callback);
EFI_STATUS EFIAPI DxeUnRegisterCallBackOnSet(IN CONST EFI_GUID *Guid OPTIONAL, IN UINTN TokenNumber,
                                             IN PCD_PROTOCOL_CALLBACK Callback);
