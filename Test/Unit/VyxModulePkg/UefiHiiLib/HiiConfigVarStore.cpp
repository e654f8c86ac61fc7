// The storage these tests bind the configuration helpers to.
#include <Library/HiiConfigLib.h>

const EFI_GUID gHiiConfigVarStoreGuid = {0x642237c7, 0x35d4, 0x472d, {0x83, 0x65, 0x12, 0xe0, 0xcc, 0xf2, 0x7a, 0x22}};
const CHAR16 gHiiConfigVarStoreName[] = u"BmmData";
