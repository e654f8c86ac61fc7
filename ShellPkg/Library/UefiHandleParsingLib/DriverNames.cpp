// The names drivers give themselves and the controllers they manage, through the component name protocols
// (the newer one first), in the language that suits the user.
#include <Library/HandleParsingLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/ComponentName.h>
#include <Protocol/ComponentName2.h>

namespace {

// Asks the component name protocol PROTOCOL of Driver one question in the language chosen from its own list.
// *Present tells whether Driver carries the protocol; the answer is NULL unless the driver gave a name.
template <typename PROTOCOL, typename Question>
CHAR16 *AskDriver(EFI_HANDLE Driver, EFI_GUID *Guid, CONST CHAR8 *Language, BOOLEAN *Present, Question &&Ask) {
  VOID *Interface = nullptr;
  *Present =
      !EFI_ERROR(gBS->OpenProtocol(Driver, Guid, &Interface, gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL));
  if (!*Present || Interface == nullptr) {
    return nullptr;
  }
  auto *Names = static_cast<PROTOCOL *>(Interface);
  CHAR8 *Best = HandleParsingPickLanguage(Names->SupportedLanguages, Language);
  if (Best == nullptr) {
    return nullptr;
  }
  CHAR16 *Name = nullptr;
  const EFI_STATUS Status = Ask(Names, Best, &Name);
  PoolFree(Best);
  return EFI_ERROR(Status) ? nullptr : Name;
}

}  // namespace

CHAR8 *EFIAPI HandleParsingPickLanguage(IN CONST CHAR8 *SupportedLanguages, IN CONST CHAR8 *Language OPTIONAL) {
  return SupportedLanguages == nullptr ? nullptr : HiiPickLanguage(SupportedLanguages, Language);
}

CHAR16 *EFIAPI HandleParsingDriverName(IN EFI_HANDLE DriverHandle, IN CONST CHAR8 *Language OPTIONAL) {
  BOOLEAN Present = FALSE;
  const auto Ask = [](auto *Names, CHAR8 *Best, CHAR16 **Name) { return Names->GetDriverName(Names, Best, Name); };
  CHAR16 *Name =
      AskDriver<EFI_COMPONENT_NAME2_PROTOCOL>(DriverHandle, &gEfiComponentName2ProtocolGuid, Language, &Present, Ask);
  if (Name == nullptr) {
    Name =
        AskDriver<EFI_COMPONENT_NAME_PROTOCOL>(DriverHandle, &gEfiComponentNameProtocolGuid, Language, &Present, Ask);
  }
  return Name;
}

CHAR16 *EFIAPI HandleParsingControllerName(IN EFI_HANDLE DriverHandle, IN EFI_HANDLE ControllerHandle,
                                           IN EFI_HANDLE ChildHandle OPTIONAL, IN CONST CHAR8 *Language OPTIONAL) {
  BOOLEAN Present = FALSE;
  const auto Ask = [&](auto *Names, CHAR8 *Best, CHAR16 **Name) {
    return Names->GetControllerName(Names, ControllerHandle, ChildHandle, Best, Name);
  };
  CHAR16 *Name =
      AskDriver<EFI_COMPONENT_NAME2_PROTOCOL>(DriverHandle, &gEfiComponentName2ProtocolGuid, Language, &Present, Ask);
  if (!Present) {
    Name =
        AskDriver<EFI_COMPONENT_NAME_PROTOCOL>(DriverHandle, &gEfiComponentNameProtocolGuid, Language, &Present, Ask);
  }
  return Name;
}
