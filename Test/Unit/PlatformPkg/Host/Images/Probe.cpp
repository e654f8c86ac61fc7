// A small application whose load options name what it does, so that tests can drive the machine's image,
// memory, reset, watchdog and serial paths from a real image: "<name> <mode> [count]".
#include <Uefi.h>

#include <Guid/HostMmio.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiDatabase.h>
#include <Protocol/HiiString.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/Pcd.h>
#include <Uefi/UefiInternalFormRepresentation.h>

#include "TestProtocols.h"

namespace {

constinit UINTN gStarts = 0;  // each load has its own

// An empty package list (just its end package), where the firmware looks for an image's HII resources.
struct PACKAGE_LIST {
  EFI_HII_PACKAGE_LIST_HEADER Header;
  UINT8 End[4];
};
// No code refers to the list, so the attributes keep it from being dropped and place it in its own
// section. Its length comes to 24 bytes.
[[gnu::used, gnu::section(".vyx.hii")]] constinit const PACKAGE_LIST gPackageList = {
    {kProbePackageListGuid, sizeof(PACKAGE_LIST)}, {4, 0, 0, 0xDF}};
constinit EFI_HANDLE gImage = nullptr;
constinit EFI_SYSTEM_TABLE *gSystem = nullptr;

// The mode points into the load options and has no terminator of its own, so modeLength must bound
// each use. The count stays 0 when no third word is given.
struct Options {
  const CHAR16 *mode = nullptr;
  UINTN modeLength = 0;
  UINTN count = 0;
};

// A mismatch stops the loop at the word's terminator at the latest, so a longer mode never reads
// past it. The last test refuses a mode that is only a prefix: "ex" does not match "exit".
bool Is(const Options &options, const CHAR16 *word) {
  UINTN i = 0;
  for (; i < options.modeLength; ++i) {
    if (word[i] != options.mode[i]) {
      return false;
    }
  }
  return word[i] == u'\0';
}

// The second word of the load options is the mode, the third a decimal count.
Options Parse(const EFI_LOADED_IMAGE_PROTOCOL *image) {
  Options options;
  const auto *text = static_cast<const CHAR16 *>(image->LoadOptions);
  // The size is in bytes and may include the terminator, so the loops stop at a null character as
  // well as at the length.
  const UINTN length = image->LoadOptionsSize / sizeof(CHAR16);
  UINTN i = 0;
  auto skipWord = [&] {
    while (i < length && text[i] != u' ' && text[i] != u'\0') {
      ++i;
    }
    while (i < length && text[i] == u' ') {
      ++i;
    }
  };
  skipWord();
  // For "probe nest 3" the mode starts at index 6 with length 4, and the count becomes 3.
  options.mode = text + i;
  while (i < length && text[i] != u' ' && text[i] != u'\0') {
    ++i;
    ++options.modeLength;
  }
  while (i < length && text[i] == u' ') {
    ++i;
  }
  while (i < length && text[i] >= u'0' && text[i] <= u'9') {
    options.count = options.count * 10 + UINTN(text[i] - u'0');
    ++i;
  }
  return options;
}

// Compares the GUIDs byte by byte and gives null when no table matches. The entry point must have
// set gSystem first.
VOID *FindTable(const EFI_GUID &guid) {
  for (UINTN i = 0; i < gSystem->NumberOfTableEntries; ++i) {
    const EFI_GUID &vendor = gSystem->ConfigurationTable[i].VendorGuid;
    const auto *a = reinterpret_cast<const UINT8 *>(&vendor);
    const auto *b = reinterpret_cast<const UINT8 *>(&guid);
    bool same = true;
    for (UINTN k = 0; k < sizeof(EFI_GUID); ++k) {
      same = same && a[k] == b[k];
    }
    if (same) {
      return gSystem->ConfigurationTable[i].VendorTable;
    }
  }
  return nullptr;
}

void SerialWrite(const char *text) {
  auto *mmio = static_cast<VYX_HOST_MMIO_TABLE *>(FindTable(gVyxHostMmioTableGuid));
  for (; *text != '\0'; ++text) {
    // Waits until bit 0x20 of the register at offset 0x18 is clear before each character.
    while ((mmio->Read(VYX_DEBUG_UART_BASE + 0x18, 4) & 0x20) != 0) {
    }
    mmio->Write(VYX_DEBUG_UART_BASE, 1, UINT8(*text));
  }
}

// Exits from a few calls down, with exit data from the pool; returns only when Exit refuses.
EFI_STATUS ExitDeep(UINTN depth, EFI_STATUS status) {
  // Each level adds a stack frame, so a depth of 5 makes Exit run in the sixth call.
  if (depth > 0) {
    const EFI_STATUS refused = ExitDeep(depth - 1, status);
    return refused;
  }
  CHAR16 *data = nullptr;
  gSystem->BootServices->AllocatePool(EfiBootServicesData, 10, reinterpret_cast<VOID **>(&data));
  const CHAR16 text[] = u"deep";
  for (UINTN i = 0; i < 5; ++i) {
    data[i] = text[i];
  }
  // The data must come from the pool, because Exit passes it to the starter, which frees it.
  return gSystem->BootServices->Exit(gImage, status, 10, data);
}

// Loads a copy of this image with "probe nest <count - 1>" and returns what its start gave.
EFI_STATUS Nest(UINTN count) {
  EFI_BOOT_SERVICES *bs = gSystem->BootServices;
  PROBE_IMAGE_SOURCE *source = nullptr;
  // The test fixture installs this protocol; without it the nesting stops here with the lookup's
  // error.
  EFI_STATUS status = bs->LocateProtocol(&gProbeImageSourceGuid, nullptr, reinterpret_cast<VOID **>(&source));
  if (EFI_ERROR(status)) {
    return status;
  }
  EFI_HANDLE child = nullptr;
  status = bs->LoadImage(FALSE, gImage, nullptr, source->Buffer, source->Size, &child);
  if (EFI_ERROR(status)) {
    return status;
  }
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  bs->HandleProtocol(child, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&loaded));
  CHAR16 options[] = u"probe nest 0";
  // Index 11 is the digit at the end of the text. A count of 3 writes "2", and larger counts keep
  // only their last digit. The count must be at least 1, which the entry point ensures.
  options[11] = CHAR16(u'0' + (count - 1) % 10);
  // The options live in this stack frame, which is enough because the child runs and ends inside
  // StartImage below.
  loaded->LoadOptions = options;
  loaded->LoadOptionsSize = sizeof options;
  UINTN exitSize = 0;
  CHAR16 *exitData = nullptr;
  status = bs->StartImage(child, &exitSize, &exitData);
  // Only a child that left through Exit gives data. A child that itself nested returns normally,
  // so the outer levels see null.
  if (exitData != nullptr) {
    const bool deep = exitSize == 10 && exitData[0] == u'd' && exitData[3] == u'p';
    bs->FreePool(exitData);
    if (!deep) {
      return EFI_COMPROMISED_DATA;
    }
  }
  return status;
}

EFI_STATUS Reboot() {
  UINT8 mark = 1;
  UINTN size = sizeof mark;
  CHAR16 name[] = u"ProbeBoots";
  EFI_RUNTIME_SERVICES *rt = gSystem->RuntimeServices;
  // The variable tells the two boots apart. The first run does not find it, so it is written and
  // the machine is reset; being non-volatile, it is there for the next run.
  if (rt->GetVariable(name, &gProbeVariableGuid, nullptr, &size, &mark) == EFI_NOT_FOUND) {
    const UINT32 attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    EFI_STATUS status = rt->SetVariable(name, &gProbeVariableGuid, attributes, sizeof mark, &mark);
    if (EFI_ERROR(status)) {
      return status;
    }
    rt->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  }
  // Setting a variable with no attributes and no data deletes it, so the next run starts from the
  // beginning again.
  return rt->SetVariable(name, &gProbeVariableGuid, 0, 0, nullptr);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // The helpers reach the system through these two globals, so they are set before anything else.
  gImage = ImageHandle;
  gSystem = SystemTable;
  EFI_BOOT_SERVICES *bs = SystemTable->BootServices;
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  if (EFI_ERROR(bs->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&loaded)))) {
    return EFI_LOAD_ERROR;
  }
  const Options options = Parse(loaded);
  ++gStarts;
  if (Is(options, u"globals")) {
    return gStarts;  // 1 in every load: no load sees another's globals
  }
  if (Is(options, u"status")) {
    // The high bit marks an error in EFI_STATUS, so the count is the plain error number, and 0
    // means success.
    return options.count == 0 ? EFI_SUCCESS : (MAX_BIT | options.count);
  }
  if (Is(options, u"exit")) {
    return ExitDeep(options.count, EFI_WARN_STALE_DATA);
  }
  if (Is(options, u"raise")) {
    // The level is left raised on purpose: leaving without RestoreTPL makes the starter's level
    // depend on the firmware.
    bs->RaiseTPL(TPL_NOTIFY);
    return ExitDeep(1, EFI_ABORTED);
  }
  if (Is(options, u"nest")) {
    // A count of 0 is the innermost image, which exits from three calls down; the others load one
    // more copy.
    return options.count == 0 ? ExitDeep(2, EFI_WARN_STALE_DATA) : Nest(options.count);
  }
  if (Is(options, u"alloc")) {
    // At most one buffer is live at a time, and the first failure is returned as it is.
    for (UINTN i = 0; i < options.count; ++i) {
      VOID *buffer = nullptr;
      const EFI_STATUS status = bs->AllocatePool(EfiLoaderData, 64, &buffer);
      if (EFI_ERROR(status)) {
        return status;
      }
      bs->FreePool(buffer);
    }
    return EFI_SUCCESS;
  }
  if (Is(options, u"leak")) {
    // Nothing here is freed or closed: "leak 3" leaves three pool blocks and one event behind when
    // the image returns.
    for (UINTN i = 0; i < options.count; ++i) {
      VOID *buffer = nullptr;
      bs->AllocatePool(EfiLoaderData, 64, &buffer);
    }
    EFI_EVENT event = nullptr;
    bs->CreateEvent(0, TPL_APPLICATION, nullptr, nullptr, &event);
    return EFI_SUCCESS;
  }
  if (Is(options, u"assert")) {
    SerialWrite("probe: about to fail\nASSERT [Probe] Test/Probe.cpp(42): Value != ((void *) 0)\n");
    return EFI_SUCCESS;
  }
  if (Is(options, u"reset")) {
    CHAR16 why[] = u"probe reset";
    // The size counts the terminator too, 24 bytes for 11 characters. The reset is not expected to
    // return.
    SystemTable->RuntimeServices->ResetSystem(EfiResetWarm, EFI_SUCCESS, sizeof why, why);
  }
  if (Is(options, u"hii")) {
    EFI_GUID *services[] = {&gEfiHiiDatabaseProtocolGuid, &gEfiHiiStringProtocolGuid,
                            &gEfiHiiConfigRoutingProtocolGuid};
    // All three services must be found; the first one missing decides the result.
    for (EFI_GUID *service : services) {
      VOID *instance = nullptr;
      if (EFI_ERROR(bs->LocateProtocol(service, nullptr, &instance))) {
        return EFI_NOT_FOUND;
      }
    }
    return EFI_SUCCESS;
  }
  if (Is(options, u"pcd")) {
    // Token 1 of the configuration database holds the byte the count names.
    PCD_PROTOCOL *pcd = nullptr;
    if (EFI_ERROR(bs->LocateProtocol(&gPcdProtocolGuid, nullptr, reinterpret_cast<VOID **>(&pcd)))) {
      return EFI_NOT_FOUND;
    }
    return pcd->Get8(1) == options.count ? EFI_SUCCESS : EFI_COMPROMISED_DATA;
  }
  if (Is(options, u"reboot")) {
    return Reboot();
  }
  if (Is(options, u"hang")) {
    // Waits for a key that never comes, beside an event that is never signalled.
    EFI_EVENT waits[2] = {nullptr, SystemTable->ConIn->WaitForKey};
    // No SetTimer call follows, so only the key event could end the wait.
    bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &waits[0]);
    UINTN index = 0;
    return bs->WaitForEvent(2, waits, &index);
  }
  // Reached for an unknown mode and for empty options.
  return EFI_INVALID_PARAMETER;
}
