#include "PlatformServices.h"

#include <HiiServices.h>
#include <UnicodeCollationService.h>

#include "Core/StatusName.h"

namespace hostfw {
namespace {

constexpr char kPlatformLanguage[] = "en-US";
constexpr UINT32 kLanguageAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A firmware names its languages at boot; a choice kept in the variables file from an earlier run stays.
EFI_STATUS DefaultPlatformLanguage(Machine &machine, const char16_t *name, const char *value) {
  EFI_RUNTIME_SERVICES *rt = machine.SystemTable()->RuntimeServices;
  UINTN size = 0;
  const EFI_STATUS status = rt->GetVariable(const_cast<CHAR16 *>(name), &gEfiGlobalVariableGuid, nullptr, &size,
                                            nullptr);
  if (status != EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  return rt->SetVariable(const_cast<CHAR16 *>(name), &gEfiGlobalVariableGuid, kLanguageAttributes,
                         std::char_traits<char>::length(value) + 1, const_cast<char *>(value));
}

bool Installed(EFI_STATUS status, const std::string &what, std::string *error) {
  if (EFI_ERROR(status)) {
    *error = "cannot install " + what + ": " + StatusName(status);
    return false;
  }
  return true;
}

}  // namespace

bool InstallPlatformServices(Machine &machine, std::string *error) {
  EFI_HANDLE hii = nullptr;
  EFI_HANDLE collation = nullptr;
  return Installed(HiiServicesInstall(machine.SystemTable(), &hii), "the HII services", error) &&
         Installed(UnicodeCollationInstall(machine.BootServices(), &collation), "the Unicode collation", error) &&
         Installed(DefaultPlatformLanguage(machine, u"PlatformLangCodes", kPlatformLanguage),
                   "the platform languages", error) &&
         Installed(DefaultPlatformLanguage(machine, u"PlatformLang", kPlatformLanguage), "the platform language",
                   error);
}

}  // namespace hostfw
