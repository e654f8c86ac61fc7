// A shell's machine for the handle-parsing library; the library gives back its names and numbers after each test,
// as it does when the shell ends, since every test has a machine of its own.
#pragma once

#include <Library/HandleParsingLib.h>

#include "ShellFixture.h"

class HandleParsingFixture : public ShellFixture {
 protected:
  void TearDown() override {
    HandleParsingLibDestructor(Machine.FirmwareImage(), Machine.SystemTable());
    ShellFixture::TearDown();
  }
};
