// Configuration strings the browser reads: name/value responses from drivers, and the element strings drivers
// hand to BrowserCallback, applied to a storage and read back.
#include <HiiServices.h>
#include <Protocol/HiiConfigRouting.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/Machine.h"
#include "Storage.h"

namespace {

struct Fixture {
  Fixture() {
    EFI_HANDLE Handle = nullptr;
    HiiServicesInstall(Machine.SystemTable(), &Handle);
    Machine.BootServices()->HandleProtocol(Handle, &gEfiHiiConfigRoutingProtocolGuid,
                                           reinterpret_cast<VOID **>(&Browser::gHii.Routing));
  }
  // Initialised before the constructor body runs, so the services install into a live machine.
  hostfw::Machine Machine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // Built on the first input and never freed, so the routing pointer kept in gHii stays valid for
  // later runs.
  static Fixture *Setup = new Fixture;
  Browser::gBrowserBs = Setup->Machine.BootServices();
  // The extra unit stays zero and ends the text; an odd last byte is dropped, so 5 bytes give two
  // units and a terminator.
  std::vector<CHAR16> Text(Size / 2 + 1, u'\0');
  for (size_t Index = 0; Index + 1 < Size; Index += 2) {
    Text[Index / 2] = CHAR16(Data[Index] | (Data[Index + 1] << 8));
  }
  UINT8 Value[8];
  for (UINTN Width : {1, 2, 4, 8}) {
    (void)Browser::ReadNamedValue(Text.data(), u"Name", Value, Width);
  }

  Browser::FormSet Set{};
  Browser::Storage Store{};
  Store.Kind = Browser::StorageKind::Buffer;
  // Must match the length of Edit below, which the storage borrows from this stack frame.
  Store.Size = 16;
  Store.Name[0] = u'S';
  UINT8 Edit[16] = {};
  Store.Edit = Edit;
  UINTN ResultSize = 0;
  (void)Browser::ExchangeStorage(Set, Store, &ResultSize, Text.data(), FALSE);
  std::vector<CHAR16> Results(256);
  // The size is in bytes: 256 units make 512.
  ResultSize = Results.size() * sizeof(CHAR16);
  (void)Browser::ExchangeStorage(Set, Store, &ResultSize, Results.data(), TRUE);
  return 0;
}
