/*
 * Turns the program's words into a CommandLine record and renders the image part of such a record
 * as load options text. Parsing moves one index through the words: help and the bare flags are
 * matched first, then the device option parser is asked, and what it declines is handled here. The
 * first word without a leading "--" ends the options and becomes the image, with the rest as its
 * arguments. The first problem ends the parse, leaving a reason in the caller's string and no
 * partial record.
 */
#include "CommandLine.h"

#include "Core/Text.h"

#include <charconv>

namespace hostfw {

const char kUsage[] =
    "usage: hostfw [OPTION]... IMAGE.efi [ARGS...]\n"
    "       hostfw [OPTION]... [--boot]\n"
    "Boots a UEFI machine in this process, loads each --driver and starts it, connects every controller,\n"
    "then starts IMAGE.efi with \"IMAGE.efi ARGS...\" as its load options, under the boot watchdog of\n"
    "300 seconds. Without IMAGE.efi (or with --boot) it boots as firmware does: BootNext once, the time-out\n"
    "(Esc or F2 starts the boot menu), then each option of BootOrder until one returns, then the boot menu.\n"
    "\n"
    "  --disk PATH[,ro][,size=BYTES]  a host directory served as a FAT volume (of that capacity), or a\n"
    "                     raw image file as block I/O; ro write-protects it (repeatable)\n"
    "  --nic tap=NAME[,mac=XX:XX:XX:XX:XX:XX]  a network card on the TAP device NAME of this network\n"
    "                     namespace, with the firmware's network services started (repeatable)\n"
    "  --pci DIR          the PCI functions: a configuration-space file per function named SSSS:BB:DD.F\n"
    "                     (or such a directory with a config file, as /sys/bus/pci/devices has)\n"
    "  --acpi DIR         the ACPI tables: a file per table (as /sys/firmware/acpi/tables has)\n"
    "  --smbios FILE      the SMBIOS table, as dmidecode --dump-bin writes it\n"
    "                     (each: \"none\" for none; without, the default machine's)\n"
    "  --serial-port TTY  a serial port over that terminal device (a pseudo-terminal's far side), whose\n"
    "                     settings follow the port's, as stty on the same device shows\n"
    "  --vars FILE        keep non-volatile variables in FILE (default: in memory only)\n"
    "  --keys FILE        read key strokes from a key script instead of the terminal\n"
    "  --keys-idle MS     how long the console may idle once the script is spent (default 1000)\n"
    "  --screen FILE      write the screen's text to FILE when the run ends\n"
    "  --screen-attrs     with --screen, write the attributes too\n"
    "  --console-count FILE  write how many characters and other calls the image sent to the console\n"
    "  --volume-listings FILE  write how many directory listings each volume read, a line per volume\n"
    "  --cpu-memory FILE[,base=ADDR]  offer CPU I/O, its memory FILE's bytes at ADDR (default 0), written\n"
    "                     back at the end (default: no CPU I/O)\n"
    "  --serial FILE      write the debug serial port's bytes to FILE (default: standard error)\n"
    "  --clock real|virtual  real time (default), or virtual time that waits take instantly\n"
    "  --driver IMAGE     load and start a driver before the image (repeatable)\n"
    "  --boot             boot the boot options (the same as giving no IMAGE.efi)\n"
    "  --menu IMAGE       the boot menu application, served as its firmware file\n"
    "  --pcdstore IMAGE,DESCRIPTION  build the configuration databases from the token DESCRIPTION, serve\n"
    "                     them as IMAGE's firmware file and the earlier phase's HOBs, and start IMAGE first\n"
    "  --fail-alloc N     fail the Nth memory allocation counted from the start of IMAGE.efi\n"
    "  --reboots N        let up to N resets boot the machine again with the same variables\n"
    "  --check-leaks      fail the run when IMAGE.efi leaves pool blocks, events or handles behind\n"
    "  --help             show this text\n"
    "\n"
    "Exit status: 0 when the image returns EFI_SUCCESS; 1 for any other status (named on standard\n"
    "error); 2 for a usage error; 3 when an assertion report reaches the serial port (or the firmware\n"
    "asserts); 4 for a reset (its kind on standard error); 5 when the watchdog fires; 6 when the key\n"
    "script ended and the console stayed idle while the image still waited for keys; 7 when --check-leaks\n"
    "finds what the image left behind (named on standard error).\n";

namespace {

// Accepts a text only if the whole of it is one decimal number that fits 64 bits: "12" passes,
// while "", "-1", "12x" and an overflowing number fail. For "12x" the 12 is already stored when
// false is returned, so a caller must not use the value after a failure.
bool ParseCount(const std::string &text, std::uint64_t *value) {
  const char *end = text.data() + text.size();
  const auto [stop, code] = std::from_chars(text.data(), end, *value);
  return code == std::errc() && stop == end && !text.empty();
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string> &words, std::string *error) {
  CommandLine line;
  std::size_t i = 0;
  // Returns std::nullopt itself, which converts to the function's optional result, so each error
  // site can store its reason and leave in one return statement.
  auto fail = [&](const std::string &why) {
    *error = why;
    return std::nullopt;
  };
  // Only a "--" at the very start of a word counts, so a word such as "-v" ends the options and is
  // taken as the image.
  while (i < words.size() && words[i].rfind("--", 0) == 0) {
    if (words[i] == "--help") {
      line.help = true;
      return line;
    }
    if (words[i] == "--check-leaks" || words[i] == "--boot") {
      (words[i] == "--boot" ? line.boot : line.checkLeaks) = true;
      ++i;
      continue;
    }
    // Taken goes straight back to the loop condition without touching i, so the device parser has
    // to have moved i past the words it used. Its Error result relies on the parser for the reason
    // too, as it was given the same error string. The break leaves only the switch and carries on
    // below.
    switch (devices::ParseDeviceOption(words, i, line.devices, *error)) {
      case devices::OptionResult::Taken:
        continue;
      case devices::OptionResult::Error:
        return std::nullopt;
      case devices::OptionResult::NotMine:
        break;
    }
    std::string option = words[i++];
    std::optional<std::string> value;
    // Splits at the first equals sign, so "--vars=a=b" gives the value "a=b", and "--vars=" gives
    // an empty value that still counts as present.
    if (const std::size_t equals = option.find('='); equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    auto take = [&]() -> std::optional<std::string> {
      if (value) {
        return value;
      }
      if (i >= words.size()) {
        return std::nullopt;
      }
      return words[i++];
    };
    // The value is fetched before the option's name is checked, so an unknown option in last place
    // is reported as needing a value. Without an equals sign the next word is consumed whatever it
    // looks like: "--vars --boot" names a file "--boot".
    const std::optional<std::string> argument = take();
    if (!argument) {
      return fail(option + " needs a value");
    }
    if (option == "--vars") {
      line.variables = *argument;
    } else if (option == "--serial") {
      line.serial = *argument;
    } else if (option == "--menu") {
      line.menuImage = *argument;
    } else if (option == "--driver") {
      line.drivers.push_back(*argument);
    } else if (option == "--pcdstore") {
      // The first comma divides the two paths, so "a,b,c" means image "a" and description "b,c";
      // an image path cannot contain a comma itself. Both halves must be non-empty.
      const std::size_t comma = argument->find(',');
      if (comma == std::string::npos || comma == 0 || comma + 1 == argument->size()) {
        return fail("--pcdstore takes IMAGE,DESCRIPTION, not " + *argument);
      }
      line.pcdstoreImage = argument->substr(0, comma);
      line.pcdstoreDescription = argument->substr(comma + 1);
    } else if (option == "--clock") {
      if (*argument != "real" && *argument != "virtual") {
        return fail("--clock takes real or virtual, not " + *argument);
      }
      line.clock = *argument == "real" ? ClockKind::Real : ClockKind::Virtual;
    } else if (option == "--fail-alloc") {
      // Zero is refused because it is the field's default and could not be told from the option
      // being absent; --reboots below accepts it.
      if (!ParseCount(*argument, &line.failAllocation) || line.failAllocation == 0) {
        return fail("--fail-alloc takes a count from 1, not " + *argument);
      }
    } else if (option == "--reboots") {
      if (!ParseCount(*argument, &line.reboots)) {
        return fail("--reboots takes a count, not " + *argument);
      }
    } else {
      return fail("unknown option " + option);
    }
  }
  // Options alone, or no words at all, select the boot options just as --boot does.
  if (i >= words.size()) {
    line.boot = true;
    return line;
  }
  if (line.boot) {
    return fail("--boot starts the boot options, not " + words[i]);
  }
  line.image = words[i];
  // i is within the words here, so the range is valid and simply empty when the image is the last
  // word. Words starting with "--" after the image are kept as they are, not parsed.
  line.arguments.assign(words.begin() + std::ptrdiff_t(i) + 1, words.end());
  return line;
}

// Builds one line from the image's base name and the arguments. For image "out/App.efi" with the
// arguments x, a b and say "hi", the text is App.efi x "a b" "say ^"hi^"".
std::u16string LoadOptionsText(const CommandLine &line) {
  std::string text;
  auto add = [&](const std::string &word) {
    if (!text.empty()) {
      text += ' ';
    }
    // An empty word goes the quoted way and comes out as "", since otherwise it would vanish
    // between two spaces and the later arguments would move up one place.
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
      text += word;
      return;
    }
    text += '"';
    for (char c : word) {
      if (c == '"') {
        text += '^';
      }
      text += c;
    }
    text += '"';
  };
  const std::size_t slash = line.image.find_last_of('/');
  add(slash == std::string::npos ? line.image : line.image.substr(slash + 1));
  for (const std::string &argument : line.arguments) {
    add(argument);
  }
  return Ucs2(text);
}

}  // namespace hostfw
