/*
 * Serves both component name protocols from one object. Each protocol struct sits at the start of
 * a box that also holds the object's address, so lambdas without captures can turn the protocol
 * pointer they are called with back into the object. Both versions end in the same two lookups,
 * which record the question before they answer or refuse it. Names handed out point into this
 * object's own strings, so it must outlive their use.
 */
#include "ComponentNames.h"

template <typename PROTOCOL>
ComponentNames::Box<PROTOCOL> ComponentNames::Wired() {
  return {{[](PROTOCOL *This, CHAR8 *Language, CHAR16 **Name) { return Owner(This)->DriverName(Language, Name); },
           [](PROTOCOL *This, EFI_HANDLE Controller, EFI_HANDLE Child, CHAR8 *Language, CHAR16 **Name) {
             return Owner(This)->ControllerName(Controller, Child, Language, Name);
           },
           Languages.data()},
          this};
}

ComponentNames::ComponentNames(std::string TheLanguages, std::map<std::string, std::u16string> TheDriverNames,
                               std::map<std::string, std::u16string> TheControllerNames)
    : Languages(std::move(TheLanguages)),
      DriverNames(std::move(TheDriverNames)),
      ControllerNames(std::move(TheControllerNames)) {
  // Wired stores Languages.data(), so it has to run after Languages is initialised.
  V2 = Wired<EFI_COMPONENT_NAME2_PROTOCOL>();
  V1 = Wired<EFI_COMPONENT_NAME_PROTOCOL>();
}

EFI_STATUS ComponentNames::DriverName(CHAR8 *Language, CHAR16 **Name) {
  AskedLanguage = Language;
  const auto Found = DriverNames.find(Language);
  if (Found == DriverNames.end()) {
    return EFI_UNSUPPORTED;
  }
  *Name = Found->second.data();
  return EFI_SUCCESS;
}

// A child is named after its controller.
EFI_STATUS ComponentNames::ControllerName(EFI_HANDLE Controller, EFI_HANDLE Child, CHAR8 *Language, CHAR16 **Name) {
  AskedLanguage = Language;
  AskedController = Controller;
  AskedChild = Child;
  const auto Found = ControllerNames.find(Language);
  if (Found == ControllerNames.end()) {
    return EFI_UNSUPPORTED;
  }
  // The caller gets only a pointer, so the joined text is kept in a member; the next controller
  // name found overwrites it.
  Answer = Found->second + (Child != nullptr ? u" child" : u"");
  *Name = Answer.data();
  return EFI_SUCCESS;
}
