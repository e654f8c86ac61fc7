// Formvista loaded into a host machine with the HII services, a console that keeps its cells, keys from a list,
// and a browser extension that records the hot keys registered with it.
#pragma once

#include <HiiServices.h>
#include <Protocol/FormBrowserExtension.h>
#include <Protocol/FormDisplay.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiPopup.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"

namespace FormvistaTest {

inline constexpr UINTN kColumns = 80;
inline constexpr UINTN kRows = 25;

struct RecordedHotKey {
  UINT16 ScanCode;
  UINT32 Action;
  UINT16 DefaultId;
  std::u16string Help;
};

class EngineRig {
 public:
  struct Options {
    bool Extension = true;
    const char *PlatformLanguage = nullptr;
  };
  explicit EngineRig(Options Given);
  ~EngineRig();

  // Keys, then the console's rows as text and their attributes.
  void Type(std::initializer_list<EFI_INPUT_KEY> Keys);
  void Type(const std::u16string &Text);
  std::u16string Row(UINTN Row) const;
  UINT8 Attribute(UINTN Column, UINTN Row) const;
  bool AnyCellWritten() const { return mWritten; }
  void ForgetWrites() { mWritten = false; }

  EFI_HII_HANDLE Publish(const UINT8 *StringPackages);

  EFI_BOOT_SERVICES *Bs() { return mMachine.BootServices(); }
  FORM_DISPLAY_PROTOCOL *Display() { return mDisplay; }
  EFI_HII_POPUP_PROTOCOL *Popup() { return mPopup; }
  EFI_HANDLE Image() { return mImage; }
  EFI_STATUS StartStatus() const { return mStartStatus; }
  const std::vector<RecordedHotKey> &HotKeys() const { return gHotKeys; }

  // The console and the keys, reached from the protocol members.
  static inline EngineRig *gCurrent = nullptr;
  static inline std::vector<RecordedHotKey> gHotKeys;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Out{};
  EFI_SIMPLE_TEXT_OUTPUT_MODE Mode{};
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL In{};
  char16_t Glyphs[kRows][kColumns];
  UINT8 Attributes[kRows][kColumns];
  std::deque<EFI_INPUT_KEY> Keys;
  bool mWritten = false;

 private:
  hostfw::Machine mMachine;
  FORM_BROWSER_EXTENSION_PROTOCOL mExtension{};
  FORM_DISPLAY_PROTOCOL *mDisplay = nullptr;
  EFI_HII_POPUP_PROTOCOL *mPopup = nullptr;
  EFI_HII_DATABASE_PROTOCOL *mDatabase = nullptr;
  EFI_HANDLE mImage = nullptr;
  EFI_STATUS mStartStatus = EFI_NOT_STARTED;
  UINT8 mNextList = 0;
};

}  // namespace FormvistaTest
