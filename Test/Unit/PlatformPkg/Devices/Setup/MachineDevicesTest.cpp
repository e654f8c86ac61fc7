// The devices installed on a machine of the host core, reached the way images reach them: through
// the system table and the protocol database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/Machine.h"
#include "Devices/DevicePaths/MachinePaths.h"
#include "Devices/Setup/ConsoleDevices.h"
#include "Devices/Setup/DiskDevices.h"
#include "Protocol/DevicePath.h"
#include "Protocol/GraphicsOutput.h"
#include "Protocol/SimpleFileSystem.h"

namespace hostfw::devices {
namespace {

// Prepares a directory and a FAT floppy image as disks, a key script and a screen file name, but
// installs nothing. Each test installs the disks or the console it needs on the machine.
class MachineDevices : public testing::Test {
 protected:
  void SetUp() override {
    scratch = std::filesystem::temp_directory_path() / ("machine-devices-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "tree");
    std::ofstream(scratch / "tree" / "startup.nsh") << "echo hi";
    std::ofstream(scratch / "keys") << "ls\n";
    image = (scratch / "floppy.img").string();
    // mkfs.fat creates the image itself and counts in blocks of 1 KiB, so 1440 makes a 1.44 MB
    // floppy. The tool must be on the path, or the tests fail here.
    ASSERT_EQ(std::system(("mkfs.fat -C " + image + " 1440 >/dev/null").c_str()), 0);
    // The directory is writable with a capacity of 1 MiB. The image is read-only and gives no
    // capacity, since size= is refused for images.
    options.disks = {DiskOption{(scratch / "tree").string(), false, 1 << 20}, DiskOption{image, true, {}}};
    options.keys = (scratch / "keys").string();
    options.screen = (scratch / "screen.txt").string();
  }
  void TearDown() override { std::filesystem::remove_all(scratch); }

  std::vector<EFI_HANDLE> handlesWith(EFI_GUID &protocol) {
    UINTN count = 0;
    EFI_HANDLE *buffer = nullptr;
    EXPECT_EQ(bs->LocateHandleBuffer(ByProtocol, &protocol, nullptr, &count, &buffer), EFI_SUCCESS);
    std::vector<EFI_HANDLE> handles(buffer, buffer + count);
    bs->FreePool(buffer);
    return handles;
  }
  // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well. The key source is kept in the fixture because the console is built on a
  // reference to it.
  void installConsole(bool display = false) {
    std::string error;
    keys = OpenKeySource(options, error);
    ASSERT_TRUE(keys) << error;
    console = std::make_unique<ConsoleDevices>(options, *keys, display);
    ASSERT_EQ(console->install(machine), EFI_SUCCESS);
  }
  // Copies a device path out byte by byte, since the protocol gives a pointer without a size. The
  // end node is copied too, so comparing two results also catches a path that is merely a prefix.
  std::vector<uint8_t> pathOf(EFI_HANDLE handle) {
    VOID *path = nullptr;
    EXPECT_EQ(bs->HandleProtocol(handle, &gEfiDevicePathProtocolGuid, &path), EFI_SUCCESS);
    std::vector<uint8_t> bytes;
    // Bytes 2 and 3 of a node hold its length, low byte first: 04 00 is the 4 bytes of an end
    // node. The step to the next node relies on that length including the header.
    for (auto *node = static_cast<uint8_t *>(path);; node += node[2] | (node[3] << 8)) {
      size_t length = node[2] | (node[3] << 8);
      bytes.insert(bytes.end(), node, node + length);
      if (node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
        return bytes;
      }
    }
  }

  std::filesystem::path scratch;
  std::string image;
  DeviceOptions options;
  Machine machine;
  // Initialised from machine, which must therefore be declared first.
  EFI_BOOT_SERVICES *bs = machine.BootServices();
  std::unique_ptr<console::KeySource> keys;  // after the machine: the console goes first
  std::unique_ptr<ConsoleDevices> console;
};

TEST_F(MachineDevices, DisksAreVolumesAndBlockDevicesWithStablePaths) {
  std::string error;
  auto disks = DiskDevices::Create(options.disks, error);
  ASSERT_TRUE(disks) << error;
  ASSERT_EQ(disks->install(machine), EFI_SUCCESS);

  std::vector<EFI_HANDLE> volumes = handlesWith(gEfiSimpleFileSystemProtocolGuid);
  ASSERT_EQ(volumes.size(), 2u);
  // A directory appears as a partition on disk 0. Its length is its capacity in blocks: 1 MiB /
  // 512 = 2048.
  EXPECT_EQ(pathOf(volumes[0]), devicepaths::PartitionPath(0, 1, 2048, (1 << 20) / 512));
  EXPECT_EQ(pathOf(volumes[1]), devicepaths::DiskPath(1));
  std::vector<EFI_HANDLE> blocks = handlesWith(gEfiBlockIoProtocolGuid);
  // Only the image offers block access; the directory is a volume without Block I/O.
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], volumes[1]);  // the floppy's file system sits on the whole disk

  VOID *interface = nullptr;
  ASSERT_EQ(bs->HandleProtocol(volumes[0], &gEfiSimpleFileSystemProtocolGuid, &interface), EFI_SUCCESS);
  auto *fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(interface);
  EFI_FILE_PROTOCOL *root = nullptr;
  ASSERT_EQ(fileSystem->OpenVolume(fileSystem, &root), EFI_SUCCESS);
  EXPECT_EQ(root->Revision, EFI_FILE_PROTOCOL_REVISION2);
  EFI_FILE_PROTOCOL *startup = nullptr;
  EFI_FILE_IO_TOKEN token{};
  // The file was created as startup.nsh, so this open also shows that names match whatever their
  // case.
  ASSERT_EQ(root->OpenEx(root, &startup, const_cast<CHAR16 *>(u"STARTUP.NSH"), EFI_FILE_MODE_READ, 0, &token),
            EFI_SUCCESS);  // without an event: done before it returns
  EXPECT_EQ(token.Status, EFI_SUCCESS);
  char text[16] = {};
  // An event of type 0 has no notification function, so its state is polled with CheckEvent.
  ASSERT_EQ(bs->CreateEvent(0, 0, nullptr, nullptr, &token.Event), EFI_SUCCESS);
  // BufferSize goes in as the room available, 16 bytes, and comes back as the 7 bytes read.
  token.BufferSize = sizeof text;
  token.Buffer = text;
  ASSERT_EQ(startup->ReadEx(startup, &token), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(token.Event), EFI_SUCCESS);  // signalled on completion
  EXPECT_EQ(token.Status, EFI_SUCCESS);
  EXPECT_EQ(std::string(text, token.BufferSize), "echo hi");
  // The event serves again for the write, because the successful CheckEvent above has cleared it.
  // The file was opened for reading only.
  token.BufferSize = 1;
  EXPECT_EQ(startup->WriteEx(startup, &token), EFI_SUCCESS);
  EXPECT_EQ(token.Status, EFI_ACCESS_DENIED);  // the failure travels in the token
  bs->CloseEvent(token.Event);
  startup->Close(startup);
  root->Close(root);
}

TEST_F(MachineDevices, ConsoleIsTheSystemTablesAndItsScreenIsWritten) {
  ASSERT_NO_FATAL_FAILURE(installConsole());
  EFI_SYSTEM_TABLE *st = machine.SystemTable();
  ASSERT_NE(st->ConOut, nullptr);
  // One handle carries both input and output, and its path is the console's.
  EXPECT_EQ(st->ConsoleInHandle, st->ConsoleOutHandle);
  EXPECT_EQ(pathOf(st->ConsoleOutHandle), devicepaths::ConsolePath());
  st->ConOut->OutputString(st->ConOut, const_cast<CHAR16 *>(u"Shell> "));
  EFI_INPUT_KEY key{};
  // The first character of the script "ls\n", available without waiting for an event.
  ASSERT_EQ(st->ConIn->ReadKeyStroke(st->ConIn, &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'l');
  std::string error;
  // The screen file is read only after finish, which can report a failure in its error text.
  ASSERT_TRUE(console->finish(error)) << error;
  std::ifstream screen(*options.screen);
  std::string first;
  std::getline(screen, first);
  // The blank after the prompt is gone: trailing spaces of a row are not written.
  EXPECT_EQ(first, "Shell>");
}

// The text modes of each graphics mode, as the console takes them when it is connected again.
TEST_F(MachineDevices, DisplaysTextModesFollowItsGraphicsModeAcrossAReconnect) {
  ASSERT_NO_FATAL_FAILURE(installConsole(true));
  EFI_SYSTEM_TABLE *st = machine.SystemTable();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = st->ConOut;
  VOID *interface = nullptr;
  ASSERT_EQ(bs->HandleProtocol(st->ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid, &interface), EFI_SUCCESS);
  auto *gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(interface);
  // Reads the mode count through out on every call, so the same lambda shows the list before and
  // after a reconnect.
  auto textModes = [&] {
    std::vector<std::pair<UINTN, UINTN>> modes;
    for (INT32 mode = 0; mode < out->Mode->MaxMode; ++mode) {
      UINTN columns = 0;
      UINTN rows = 0;
      EXPECT_EQ(out->QueryMode(out, UINTN(mode), &columns, &rows), EFI_SUCCESS);
      modes.emplace_back(columns, rows);
    }
    return modes;
  };
  using Modes = std::vector<std::pair<UINTN, UINTN>>;
  EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 1024u);
  // Two fixed sizes, then one that fills the display: 1024 pixels give 128 columns of 8 pixels
  // each.
  EXPECT_EQ(textModes(), (Modes{{80, 25}, {80, 50}, {128, 40}}));
  // The filling mode follows the width: 100 columns are 800 pixels and 160 are 1280. Graphics mode
  // 0 offers 80x25 alone.
  const struct {
    UINT32 graphicsMode;
    Modes text;
  } cases[] = {{0, {{80, 25}}}, {1, {{80, 25}, {80, 50}, {100, 31}}}, {3, {{80, 25}, {80, 50}, {160, 53}}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.graphicsMode);
    // Selects the last text mode, so that finding mode 0 after the reconnect shows a reset
    // wherever there is more than one mode.
    ASSERT_EQ(out->SetMode(out, UINTN(out->Mode->MaxMode - 1)), EFI_SUCCESS);
    const Modes before = textModes();
    ASSERT_EQ(gop->SetMode(gop, c.graphicsMode), EFI_SUCCESS);
    EXPECT_EQ(textModes(), before);  // nothing follows before the reconnect
    ASSERT_EQ(bs->DisconnectController(st->ConsoleOutHandle, nullptr, nullptr), EFI_SUCCESS);
    // EFI_UNSUPPORTED means that the handle still exists but no longer carries text output. The
    // graphics output stays, which keeps the handle alive for ConnectController.
    EXPECT_EQ(bs->HandleProtocol(st->ConsoleOutHandle, &gEfiSimpleTextOutProtocolGuid, &interface), EFI_UNSUPPORTED);
    ASSERT_EQ(bs->ConnectController(st->ConsoleOutHandle, nullptr, nullptr, TRUE), EFI_SUCCESS);
    ASSERT_EQ(bs->HandleProtocol(st->ConsoleOutHandle, &gEfiSimpleTextOutProtocolGuid, &interface), EFI_SUCCESS);
    // The interface comes back at the same address, so out and the system table's ConOut stay
    // valid across the reconnect.
    EXPECT_EQ(interface, out);
    EXPECT_EQ(textModes(), c.text);
    EXPECT_EQ(out->Mode->Mode, 0);
  }
  EXPECT_EQ(gop->SetMode(gop, 4), EFI_UNSUPPORTED);
}

TEST_F(MachineDevices, ConsoleGoesQuietlyAfterExitBootServices) {
  ASSERT_NO_FATAL_FAILURE(installConsole());
  // The call is accepted only with the key of the current memory map, so the key is fetched right
  // here, after the console was installed.
  ASSERT_EQ(bs->ExitBootServices(machine.FirmwareImage(), machine.GetMemory().MapKey()), EFI_SUCCESS);
  console.reset();  // through the boot services this would be a firmware assertion, thrown from a destructor
}

// A failed creation returns an empty pointer and sets error. The same string serves all three
// failures, so each must replace the earlier text and not append to it.
TEST_F(MachineDevices, BadOptionsAreClearErrors) {
  std::string error;
  EXPECT_FALSE(DiskDevices::Create({DiskOption{"/nonexistent", false, {}}}, error));
  EXPECT_EQ(error, "/nonexistent: no such directory or image");
  EXPECT_FALSE(DiskDevices::Create({DiskOption{image, false, 4096}}, error));
  EXPECT_EQ(error, image + ": size= applies to directories; an image has its own size");
  // Opening the stream truncates the script, and the temporary is closed at the end of the
  // statement, so the new text is on disk before it is read.
  std::ofstream(*options.keys) << "{nokey}";
  EXPECT_FALSE(OpenKeySource(options, error));
  EXPECT_EQ(error, *options.keys + ": line 1: unknown key or step '{nokey}'");
}

}  // namespace
}  // namespace hostfw::devices
