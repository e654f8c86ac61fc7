// A host machine as the shell libraries see it inside a running shell: the collation and platform language,
// the HII services, a screen, and a shell protocol of the test whose standard output is a string.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include <Library/MemoryAllocationLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Core/Machine.h"
#include "Devices/Console/KeyScript.h"
#include "Devices/Console/KeySource.h"
#include "Devices/Console/ScreenModel.h"
#include "Devices/Console/TextIn.h"
#include "Devices/Console/TextOut.h"

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What went to standard output since the last call.
  std::u16string TakeOutput();
  // Makes the console's input a key script (text typed as keys, a line end is Enter, {esc} and the like).
  void TypeKeys(const std::string &Script);
  // The screen's text on one row, without trailing blanks.
  std::u16string ScreenRow(uint32_t Row) const;

  hostfw::Machine Machine;
  hostfw::console::ScreenModel Screen{{{80, 25}}};
  hostfw::console::TextOut Console{Screen};
  EFI_SHELL_PROTOCOL Shell = {};
  EFI_SHELL_PARAMETERS_PROTOCOL Parameters = {};
  // With Redirected set, standard output goes to Output only; otherwise to the screen as well.
  bool Redirected = false;
  std::u16string Output;
  // The one file the shell protocol's file members read: its bytes and position. FileHandle names it.
  std::string File;
  UINT64 FilePosition = 0;
  SHELL_FILE_HANDLE FileHandle = &File;

  std::unique_ptr<hostfw::console::ScriptKeySource> Keys;
  std::unique_ptr<hostfw::console::TextIn> Input;

  friend struct ShellFixtureAccess;
};
