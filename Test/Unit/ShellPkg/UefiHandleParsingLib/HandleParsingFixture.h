// A shell's machine for the handle-parsing library; the library gives back its names and numbers after each test,
// as it does when the shell ends, since every test has a machine of its own.
#pragma once

#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ShellFixture.h"

class HandleParsingFixture : public ShellFixture {
 protected:
  // A new handle with Interface of Guid on it.
  static EFI_HANDLE WithProtocol(EFI_GUID *Guid, void *Interface) {
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface), EFI_SUCCESS);
    return Handle;
  }
  void TearDown() override {
    HandleParsingLibDestructor(Machine.FirmwareImage(), Machine.SystemTable());
    ShellFixture::TearDown();
  }
};
