// A driver's component names of the test's own: both protocol versions over one table of names per language,
// recording what they were asked.
#pragma once

#include <map>
#include <string>

#include <Uefi.h>
#include <Protocol/ComponentName.h>
#include <Protocol/ComponentName2.h>

class ComponentNames {
 public:
  // Languages becomes each version's SupportedLanguages; a language missing from a table is refused.
  ComponentNames(std::string Languages, std::map<std::string, std::u16string> DriverNames,
                 std::map<std::string, std::u16string> ControllerNames = {});
  ComponentNames(const ComponentNames &) = delete;
  ComponentNames &operator=(const ComponentNames &) = delete;

  EFI_COMPONENT_NAME2_PROTOCOL *Version2() { return &V2.Protocol; }
  EFI_COMPONENT_NAME_PROTOCOL *Version1() { return &V1.Protocol; }

  // The last question: its language, and for controller names the controller and child handles.
  std::string AskedLanguage;
  EFI_HANDLE AskedController = nullptr;
  EFI_HANDLE AskedChild = nullptr;

 private:
  // Each protocol sits first in a box that knows its owner.
  template <typename PROTOCOL>
  struct Box {
    PROTOCOL Protocol;
    ComponentNames *Owner;
  };
  template <typename PROTOCOL>
  static ComponentNames *Owner(PROTOCOL *This) {
    return reinterpret_cast<Box<PROTOCOL> *>(This)->Owner;
  }
  // The protocol's members calling this object's answers.
  template <typename PROTOCOL>
  Box<PROTOCOL> Wired();
  EFI_STATUS DriverName(CHAR8 *Language, CHAR16 **Name);
  EFI_STATUS ControllerName(EFI_HANDLE Controller, EFI_HANDLE Child, CHAR8 *Language, CHAR16 **Name);

  std::string Languages;
  std::map<std::string, std::u16string> DriverNames;
  std::map<std::string, std::u16string> ControllerNames;
  std::u16string Answer;
  Box<EFI_COMPONENT_NAME2_PROTOCOL> V2 = {};
  Box<EFI_COMPONENT_NAME_PROTOCOL> V1 = {};
};
