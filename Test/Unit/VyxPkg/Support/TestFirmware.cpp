/*
 * Gives library code under test a firmware that lasts as long as one TestFirmware object. The
 * constructor fills the service tables and registers them with the libraries; the static callbacks
 * then reach the object's pool, protocols, variables and debug text through Current, so only one
 * object can be in use at a time. Asserts runs code that may stop at an assertion, and the halt
 * here jumps back to it.
 */
#include "TestFirmware.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Library/IoLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include <Library/DebugLib.h>

// The module name in assertion reports of the libraries under test.
extern "C" const CHAR8 gVyxModuleName[] = "UnitTest";

namespace {

std::string Key(const EFI_GUID *Guid) { return std::string(reinterpret_cast<const char *>(Guid), sizeof(EFI_GUID)); }

// NULL means that no assertion is expected, and the halt then aborts the run.
std::jmp_buf *ActiveCatch = nullptr;

}  // namespace

// The library's halt after an assertion report: back to the test that expected it, or a failed run.
extern "C" VOID EFIAPI DebugAssertionHalt() {
  if (ActiveCatch == nullptr) {
    std::fprintf(stderr, "unexpected assertion: %s\n",
                 TestFirmware::Active() ? TestFirmware::Active()->DebugOutput().c_str() : "(no test firmware)");
    std::abort();
  }
  std::longjmp(*ActiveCatch, 1);
}

bool Asserts(void (*Body)(void *), void *Context) {
  // Lives in this frame, which stays active while Body runs, so the jump has a valid target. The
  // jump runs no destructors, so Body must not hold objects that need them when an assertion
  // fires.
  std::jmp_buf Catch;
  // Allows nested calls: both ways out put the outer target back. It is not changed after setjmp,
  // so its value still holds after the jump.
  std::jmp_buf *Outer = ActiveCatch;
  ActiveCatch = &Catch;
  if (setjmp(Catch) != 0) {
    ActiveCatch = Outer;
    return true;
  }
  Body(Context);
  ActiveCatch = Outer;
  return false;
}

TestFirmware *TestFirmware::Current = nullptr;

TestFirmware::TestFirmware() {
  // Set first because the callbacks installed below dereference it.
  Current = this;
  mBootServices.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  mBootServices.AllocatePool = AllocatePool;
  mBootServices.FreePool = FreePool;
  mBootServices.HandleProtocol = HandleProtocol;
  mBootServices.LocateProtocol = LocateProtocol;
  mRuntimeServices.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  mRuntimeServices.GetVariable = GetVariable;
  mSystemTable.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  mSystemTable.BootServices = &mBootServices;
  mSystemTable.RuntimeServices = &mRuntimeServices;
  mMmio.Revision = VYX_HOST_MMIO_TABLE_REVISION;
  mMmio.Read = MmioRead;
  mMmio.Write = MmioWrite;
  // Done before IoLib receives the system table, so the MMIO entry can already be found there.
  AddConfigurationTable(gVyxHostMmioTableGuid, &mMmio);
  IoLibRecordSystemTable(&mSystemTable);
  // Only the address matters: the boot services constructor asserts that the image handle is not
  // NULL.
  static int ImageHandle;
  UefiBootServicesTableLibConstructor(&ImageHandle, &mSystemTable);
  UefiRuntimeServicesTableLibConstructor(&ImageHandle, &mSystemTable);
}

TestFirmware::~TestFirmware() {
  // Blocks the test never freed are released here, so a leak check on LiveBlocks() has to come
  // before destruction.
  for (void *Block : mLive) {
    std::free(Block);
  }
  // The libraries' pointers are cleared because the tables they refer to are members of this
  // object. A callback kept and called after this would dereference a NULL Current.
  IoLibRecordSystemTable(nullptr);
  gImageHandle = nullptr;
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
  Current = nullptr;
}

void TestFirmware::InstallProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid, void *Interface) {
  mProtocols[{Handle, Key(&Guid)}] = Interface;
}

void TestFirmware::SetVariable(const std::u16string &Name, const EFI_GUID &Guid, std::vector<UINT8> Data) {
  mVariables[{Name, Key(&Guid)}] = std::move(Data);
}

void TestFirmware::AddConfigurationTable(const EFI_GUID &Guid, void *Table) {
  mTables.push_back({Guid, Table});
  // push_back may reallocate, so the system table has to be given the current data pointer each
  // time.
  mSystemTable.NumberOfTableEntries = mTables.size();
  mSystemTable.ConfigurationTable = mTables.data();
}

EFI_STATUS EFIAPI TestFirmware::AllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  // FailAllocationAfter(2) stores 3: two calls bring it to 1, and the third reaches 0 and fails.
  // As 0 also means no countdown, the fourth call succeeds again, so each request injects a single
  // failure.
  if (Current->mFailAfter != 0 && --Current->mFailAfter == 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A zero-size block still gets its own address, as firmware pools give.
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  if (*Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memset(*Buffer, 0xAF, Size);  // pool memory holds garbage until written
  Current->mLive.insert(*Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TestFirmware::FreePool(VOID *Buffer) {
  // Only blocks in mLive are freed; a second free of the same block finds nothing to erase and
  // returns an error.
  if (Current->mLive.erase(Buffer) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TestFirmware::HandleProtocol(EFI_HANDLE Handle, EFI_GUID *Guid, VOID **Interface) {
  auto Found = Current->mProtocols.find({Handle, Key(Guid)});
  if (Found == Current->mProtocols.end()) {
    return EFI_UNSUPPORTED;
  }
  *Interface = Found->second;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TestFirmware::LocateProtocol(EFI_GUID *Guid, VOID *, VOID **Interface) {
  // The first match in map order is returned, which goes by handle value and not by the order of
  // installation.
  for (const auto &[HandleAndGuid, Found] : Current->mProtocols) {
    if (HandleAndGuid.second == Key(Guid)) {
      *Interface = Found;
      return EFI_SUCCESS;
    }
  }
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI TestFirmware::GetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *, UINTN *Size, VOID *Data) {
  auto Found = Current->mVariables.find({Name, Key(Guid)});
  if (Found == Current->mVariables.end()) {
    return EFI_NOT_FOUND;
  }
  const std::vector<UINT8> &Value = Found->second;
  // Both outcomes store the full length: asking with *Size 0 for a 6-byte value returns
  // EFI_BUFFER_TOO_SMALL and 6. A missing variable leaves *Size as it was.
  if (*Size < Value.size()) {
    *Size = Value.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  *Size = Value.size();
  // An empty vector's data() may be NULL, which memcpy does not accept even for zero bytes.
  if (!Value.empty()) {
    std::memcpy(Data, Value.data(), Value.size());
  }
  return EFI_SUCCESS;
}

// The debug UART: never busy; its byte stores are the report text.
UINT64 EFIAPI TestFirmware::MmioRead(UINTN, UINTN) { return 0; }

VOID EFIAPI TestFirmware::MmioWrite(UINTN, UINTN Width, UINT64 Value) {
  // The address is not checked: every one-byte store counts as report text, and wider stores are
  // dropped.
  if (Width == 1) {
    Current->mDebugOutput.push_back(static_cast<char>(Value));
  }
}
