/*
 * Tests the variable services and the file that keeps non-volatile variables between machines.
 * Each test builds its own machines, because several of them destroy one and open another on the
 * same file to see what survived. Set, Get and Names wrap the runtime calls, so most checks
 * compare plain strings. The file format is tested from both sides: files written by the store are
 * read byte by byte, and damaged or hand-built ones are fed back to it.
 */
#include "MachineTest.h"

#include "Core/Crc32.h"
#include "Core/VariableFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace hostfw::test {
namespace {

constexpr UINT32 kNv = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Gives each test a directory of its own, made before the body runs and removed with its contents
// afterwards.
class VariablesTest : public ::testing::Test {
 protected:
  VariablesTest() { std::filesystem::create_directories(directory); }
  ~VariablesTest() override { std::filesystem::remove_all(directory); }

  static MachineOptions WithFile(const std::filesystem::path &file) {
    MachineOptions options;
    options.variablesFile = file;
    return options;
  }

  // The name is taken by value because the service wants a mutable, NUL-terminated pointer. Data
  // is passed without a terminator, so an empty string means size 0, which deletes unless the
  // attributes ask for an append.
  static EFI_STATUS Set(EFI_RUNTIME_SERVICES *rt, std::u16string name, UINT32 attributes, const std::string &data,
                        const EFI_GUID &guid = kProtocolA) {
    return rt->SetVariable(name.data(), const_cast<EFI_GUID *>(&guid), attributes, data.size(),
                           const_cast<char *>(data.data()));
  }

  // A failure comes back as its code in angle brackets with the error bit cleared: EFI_NOT_FOUND
  // reads "<14>". Data longer than 256 bytes would read "<5>", for EFI_BUFFER_TOO_SMALL.
  static std::string Get(EFI_RUNTIME_SERVICES *rt, std::u16string name, UINT32 *attributes = nullptr) {
    char data[256];
    UINTN size = sizeof data;
    const EFI_STATUS status =
        rt->GetVariable(name.data(), const_cast<EFI_GUID *>(&kProtocolA), attributes, &size, data);
    return status == EFI_SUCCESS ? std::string(data, size) : "<" + std::to_string(status & ~MAX_BIT) + ">";
  }

  // Every (name, GUID) GetNextVariableName walks through, growing its buffer as told.
  static std::vector<std::u16string> Names(EFI_RUNTIME_SERVICES *rt) {
    std::vector<std::u16string> names;
    // An empty name asks for the first variable; the one-character buffer forces the path that
    // grows it.
    std::vector<CHAR16> name(1, u'\0');
    EFI_GUID guid{};
    for (;;) {
      UINTN size = name.size() * sizeof(CHAR16);
      EFI_STATUS status = rt->GetNextVariableName(&size, name.data(), &guid);
      if (status == EFI_BUFFER_TOO_SMALL) {
        // The buffer still holds the previous name, which the service needs to find its place.
        // Growing the vector keeps that name, where a fresh buffer would restart the walk. The
        // size is in bytes, hence the division.
        name.resize(size / sizeof(CHAR16));
        status = rt->GetNextVariableName(&size, name.data(), &guid);
      }
      if (status == EFI_NOT_FOUND) {
        return names;
      }
      EXPECT_EQ(status, EFI_SUCCESS);
      // EXPECT_EQ does not leave the function, so this return stops an unexpected error from
      // repeating forever.
      if (status != EFI_SUCCESS) {
        return names;
      }
      // Reads up to the NUL, because the buffer stays as large as the longest name so far and may
      // hold leftovers behind it.
      names.emplace_back(name.data());
    }
  }

  // The process id and test name keep tests that run in parallel out of each other's files.
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("hostfw-vars-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Has to follow the directory member, since members are initialised in declaration order. This
  // only names the file and does not create it.
  std::filesystem::path file = directory / "vars";
};

TEST_F(VariablesTest, SizeQueryAnswersTooSmallWithTheSizeAndAttributes) {
  Machine machine;
  EFI_RUNTIME_SERVICES *rt = machine.RuntimeServices();
  ASSERT_EQ(Set(rt, u"Boot0001", kNv, "abcdef"), EFI_SUCCESS);
  UINTN size = 0;
  UINT32 attributes = 0;
  std::u16string name = u"Boot0001";
  // A null buffer is allowed while the given size is too small; the call then fills in the size
  // and attributes.
  EXPECT_EQ(rt->GetVariable(name.data(), G(kProtocolA), &attributes, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(attributes, kNv);
  // The size is now 6, enough for the data, so the same null buffer becomes an invalid argument.
  EXPECT_EQ(rt->GetVariable(name.data(), G(kProtocolA), nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetVariable(name.data(), G(kProtocolB), nullptr, &size, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(rt->GetVariable(name.data(), nullptr, nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  std::u16string other = u"boot0001";  // names are case-sensitive
  EXPECT_EQ(rt->GetVariable(other.data(), G(kProtocolA), nullptr, &size, nullptr), EFI_NOT_FOUND);
}

TEST_F(VariablesTest, WritesAndDeletesFollowTheAttributeRules) {
  Machine machine;
  EFI_RUNTIME_SERVICES *rt = machine.RuntimeServices();
  ASSERT_EQ(Set(rt, u"V", kNv, "one"), EFI_SUCCESS);
  struct Case {
    const char *what;
    UINT32 attributes;
    std::string data;
    EFI_STATUS expected;
  };
  // The cases run in order against the one variable "V". Refused writes must leave it alone, and
  // appending nothing must succeed without deleting it, so the final value is "one" plus "two".
  const Case cases[] = {
      {"other attributes", kVolatile, "x", EFI_INVALID_PARAMETER},
      {"runtime without boot", EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS, "x", EFI_INVALID_PARAMETER},
      {"unknown bit", kNv | 0x1000, "x", EFI_INVALID_PARAMETER},
      {"authenticated", kNv | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, "x", EFI_UNSUPPORTED},
      {"hardware error record", kNv | EFI_VARIABLE_HARDWARE_ERROR_RECORD, "x", EFI_INVALID_PARAMETER},
      {"append", kNv | EFI_VARIABLE_APPEND_WRITE, "two", EFI_SUCCESS},
      {"append nothing", kNv | EFI_VARIABLE_APPEND_WRITE, "", EFI_SUCCESS},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Set(rt, u"V", c.attributes, c.data), c.expected) << c.what;
  }
  EXPECT_EQ(Get(rt, u"V"), "onetwo");
  EXPECT_EQ(Set(rt, u"V", kNv, ""), EFI_SUCCESS);  // size 0 deletes
  EXPECT_EQ(Get(rt, u"V"), "<14>");
  // Deleting a variable that does not exist is reported, not silently accepted.
  EXPECT_EQ(Set(rt, u"V", kNv, ""), EFI_NOT_FOUND);
  // The deletion also dropped the old attributes, so the name can be created again with different
  // ones.
  ASSERT_EQ(Set(rt, u"V", kVolatile, "v"), EFI_SUCCESS);
  EXPECT_EQ(Set(rt, u"V", 0, "ignored"), EFI_SUCCESS);  // attributes 0 delete
  EXPECT_EQ(Get(rt, u"V"), "<14>");
  EXPECT_EQ(Set(rt, u"", kNv, "x"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->SetVariable(nullptr, G(kProtocolA), kNv, 0, nullptr), EFI_INVALID_PARAMETER);
  std::u16string name = u"V";
  // A size of 4 without data is refused, unlike size 0, where a null pointer has nothing to
  // supply.
  EXPECT_EQ(rt->SetVariable(name.data(), G(kProtocolA), kNv, 4, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(VariablesTest, SizeLimitsAndInjectedFailures) {
  Machine machine;
  EFI_RUNTIME_SERVICES *rt = machine.RuntimeServices();
  EXPECT_EQ(Set(rt, u"Big", kNv, std::string(Variables::kMaxVariableSize, 'x')), EFI_OUT_OF_RESOURCES);
  UINT64 maximum = 0;
  UINT64 remaining = 0;
  UINT64 largest = 0;
  ASSERT_EQ(rt->QueryVariableInfo(kNv, &maximum, &remaining, &largest), EFI_SUCCESS);
  // The refused write above must not have used up any space.
  EXPECT_EQ(remaining, maximum);
  ASSERT_EQ(Set(rt, u"Some", kNv, "12345"), EFI_SUCCESS);
  ASSERT_EQ(rt->QueryVariableInfo(kNv, &maximum, &remaining, &largest), EFI_SUCCESS);
  // The name counts with its NUL in two-byte characters: "Some" takes (4 + 1) * 2 = 10 bytes, plus
  // 5 of data.
  EXPECT_EQ(maximum - remaining, 10u + 5u);
  EXPECT_EQ(rt->QueryVariableInfo(0, &maximum, &remaining, &largest), EFI_INVALID_PARAMETER);
  machine.Store().FailWrites(u"Some", EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(rt, u"Some", kNv, "x"), EFI_DEVICE_ERROR);
  // A failed overwrite must leave the old value readable.
  EXPECT_EQ(Get(rt, u"Some"), "12345");
}

TEST_F(VariablesTest, GetNextVariableNameWalksEveryGuidAndAsksForRoom) {
  Machine machine;
  EFI_RUNTIME_SERVICES *rt = machine.RuntimeServices();
  ASSERT_EQ(Set(rt, u"A", kNv, "1"), EFI_SUCCESS);
  ASSERT_EQ(Set(rt, u"ALongerName", kVolatile, "2", kProtocolB), EFI_SUCCESS);
  ASSERT_EQ(Set(rt, u"A", kVolatile, "3", kProtocolB), EFI_SUCCESS);
  // The names come in the order they were created, not sorted. The two "A" entries are different
  // variables, because the GUID is part of the key.
  EXPECT_EQ(Names(rt), (std::vector<std::u16string>{u"A", u"ALongerName", u"A"}));

  CHAR16 name[2] = {u'A', u'\0'};
  EFI_GUID guid = kProtocolA;
  UINTN size = sizeof name;
  // The successor of "A" under the first GUID is "ALongerName", which needs 11 characters and a
  // NUL.
  EXPECT_EQ(rt->GetNextVariableName(&size, name, &guid), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 12 * sizeof(CHAR16));
  size = 2;  // the given name does not end inside the buffer
  EXPECT_EQ(rt->GetNextVariableName(&size, name, &guid), EFI_INVALID_PARAMETER);
  CHAR16 unknown[] = u"Nope";
  size = sizeof unknown;
  // A name that is not in the store gives the walk no place to continue from.
  EXPECT_EQ(rt->GetNextVariableName(&size, unknown, &guid), EFI_INVALID_PARAMETER);
}

TEST_F(VariablesTest, NonVolatileVariablesOutliveTheMachineAndVolatileOnesDoNot) {
  {
    Machine machine(WithFile(file));
    ASSERT_EQ(Set(machine.RuntimeServices(), u"Kept", kNv, "yes"), EFI_SUCCESS);
    ASSERT_EQ(Set(machine.RuntimeServices(), u"Lost", kVolatile, "no"), EFI_SUCCESS);
    ASSERT_EQ(Set(machine.RuntimeServices(), u"Gone", kNv, "no"), EFI_SUCCESS);
    // The variable was already written to the file, so the deletion has to reach the file as well.
    ASSERT_EQ(Set(machine.RuntimeServices(), u"Gone", 0, ""), EFI_SUCCESS);
  }
  // No temporary file may be left beside the store once the writes are done.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  Machine machine(WithFile(file));
  UINT32 attributes = 0;
  EXPECT_EQ(Get(machine.RuntimeServices(), u"Kept", &attributes), "yes");
  EXPECT_EQ(attributes, kNv);
  EXPECT_EQ(Get(machine.RuntimeServices(), u"Lost"), "<14>");
  EXPECT_EQ(Names(machine.RuntimeServices()), std::vector<std::u16string>{u"Kept"});
}

// The file's layout, read back independently of the store's own decoder.
TEST_F(VariablesTest, TheFileHoldsTheDocumentedLayout) {
  {
    Machine machine(WithFile(file));
    ASSERT_EQ(Set(machine.RuntimeServices(), u"Ab", kNv, "xyz"), EFI_SUCCESS);
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<UINT8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Magic, record count, GUID, three 32-bit fields, name, data and checksum: 53 bytes in all.
  ASSERT_EQ(bytes.size(), 8u + 4 + 16 + 12 + 6 + 3 + 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "VYXVARS1");
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(std::memcmp(bytes.data() + 12, &kProtocolA, 16), 0);
  // The attributes start at 28, the name size at 32 and the data size at 36. All are little-endian
  // and small here, so the lowest byte tells the value.
  EXPECT_EQ(bytes[28], kNv);
  EXPECT_EQ(bytes[32], 6);  // name size with its NUL
  EXPECT_EQ(bytes[36], 3);
  EXPECT_EQ(bytes[40], 'A');
  EXPECT_EQ(std::string(bytes.begin() + 46, bytes.begin() + 49), "xyz");
  UINT32 crc = 0;
  std::memcpy(&crc, bytes.data() + 49, 4);
  // The checksum covers everything before itself, the magic included.
  EXPECT_EQ(crc, Crc32(bytes.data(), 49));
}

TEST_F(VariablesTest, ADamagedFileIsRefusedAndLeftAlone) {
  {
    Machine machine(WithFile(file));
    ASSERT_EQ(Set(machine.RuntimeServices(), u"Kept", kNv, "yes"), EFI_SUCCESS);
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Byte 20 lies inside the record's GUID, where any value is plausible, so the checksum has to
  // catch the flip. Cutting 7 bytes removes the checksum and the 3 data bytes. An empty file is
  // refused too, although a missing one is accepted as a new store.
  const std::map<std::string, std::vector<char>> damaged = {
      {"flipped",
       [&] {
         auto b = bytes;
         b[20] ^= 1;
         return b;
       }()},
      {"cut", std::vector<char>(bytes.begin(), bytes.end() - 7)},
      {"empty", {}},
      {"foreign", std::vector<char>(64, 'z')},
  };
  for (const auto &[what, content] : damaged) {
    // The stream is a temporary, so the content is flushed and closed before the machine opens the
    // file.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
    EXPECT_THROW(Machine machine(WithFile(file)), std::runtime_error) << what;
    EXPECT_EQ(std::filesystem::file_size(file), content.size()) << what;
  }
}

// A file written by hand (or by another program): records of the given data sizes, with a right checksum.
std::vector<std::uint8_t> HandMadeFile(const std::vector<std::size_t> &dataSizes) {
  std::vector<std::uint8_t> bytes{'V', 'Y', 'X', 'V', 'A', 'R', 'S', '1'};
  auto put = [&](const void *data, std::size_t size) {
    bytes.insert(bytes.end(), static_cast<const std::uint8_t *>(data), static_cast<const std::uint8_t *>(data) + size);
  };
  const UINT32 count = UINT32(dataSizes.size());
  put(&count, sizeof count);
  for (std::size_t index = 0; index < dataSizes.size(); ++index) {
    // Names run "VA", "VB" and so on, which keeps the records distinct; each takes 6 bytes with
    // its NUL.
    const std::u16string name = u"V" + std::u16string(1, char16_t(u'A' + index));
    const UINT32 fields[] = {kNv, UINT32((name.size() + 1) * 2), UINT32(dataSizes[index])};
    put(&kProtocolA, sizeof kProtocolA);
    put(fields, sizeof fields);
    put(name.c_str(), (name.size() + 1) * 2);
    bytes.insert(bytes.end(), dataSizes[index], 0x5A);
  }
  // Computed last, once every record is in place, so the decoder gets past the checksum to the
  // content.
  const UINT32 crc = Crc32(bytes.data(), bytes.size());
  put(&crc, sizeof crc);
  return bytes;
}

TEST_F(VariablesTest, HandMadeFilesAreDecodedOrRefusedWithTheReason) {
  std::string problem;
  // A record with no data is valid in a file, even though SetVariable with size 0 would delete the
  // variable.
  const auto empty = VariableFile::Decode(HandMadeFile({0, 3}), &problem);
  ASSERT_TRUE(empty) << problem;
  EXPECT_TRUE((*empty)[0].data.empty());
  EXPECT_EQ((*empty)[1].data.size(), 3u);
  // Twenty records of 60000 bytes hold 1,200,000 bytes of data, more than the store takes.
  EXPECT_FALSE(VariableFile::Decode(HandMadeFile(std::vector<std::size_t>(20, 60000)), &problem));
  EXPECT_EQ(problem, "its variables do not fit the non-volatile store");
}

TEST_F(VariablesTest, AFailedWriteOfTheFileLosesNothing) {
  // The parent directory does not exist, so the file cannot be written; building the machine must
  // still succeed.
  Machine machine(WithFile(directory / "missing" / "vars"));
  EXPECT_EQ(Set(machine.RuntimeServices(), u"V", kNv, "x"), EFI_DEVICE_ERROR);
  // The variable must not remain in memory after its write to the file failed, or the two would
  // disagree.
  EXPECT_EQ(Get(machine.RuntimeServices(), u"V"), "<14>");
  EXPECT_EQ(Set(machine.RuntimeServices(), u"W", kVolatile, "y"), EFI_SUCCESS);  // no file needed
}

TEST_F(VariablesTest, AResetBetweenMachinesKeepsTheStore) {
  {
    Machine first(WithFile(file));
    const RunResult result = first.Run([&] {
      EXPECT_EQ(Set(first.RuntimeServices(), u"Before", kNv, "reset"), EFI_SUCCESS);
      // ResetSystem ends the run from inside the call, so the return below only gives the lambda
      // its status type.
      first.RuntimeServices()->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
      return EFI_SUCCESS;
    });
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.ended->kind, RunEndKind::Reset);
    EXPECT_EQ(result.ended->resetType, EfiResetCold);
  }
  Machine second(WithFile(file));
  EXPECT_EQ(Get(second.RuntimeServices(), u"Before"), "reset");
}

}  // namespace
}  // namespace hostfw::test
