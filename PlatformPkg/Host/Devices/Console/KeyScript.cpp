/*
 * Parses a key script into a list of steps in one pass over its characters. Plain characters
 * become keys directly, while the contents of braces go through ParseBraces, which splits them
 * into words and tries a pause, a pointer move and then a key name. The helpers report failure as
 * an empty optional; ParseKeyScript turns the first one into an error with its line number and
 * drops the steps gathered so far.
 */
#include "Devices/Console/KeyScript.h"

#include <charconv>
#include <optional>

#include "Devices/Console/Keys.h"
#include "Core/Utf8.h"

namespace hostfw::console {

namespace {

struct NamedKey {
  std::string_view name;
  UINT16 scanCode;
  CHAR16 unicodeChar;
};

constexpr NamedKey kNamedKeys[] = {
    {"up", SCAN_UP, 0},           {"down", SCAN_DOWN, 0},
    {"right", SCAN_RIGHT, 0},     {"left", SCAN_LEFT, 0},
    {"home", SCAN_HOME, 0},       {"end", SCAN_END, 0},
    {"insert", SCAN_INSERT, 0},   {"delete", SCAN_DELETE, 0},
    {"pageup", SCAN_PAGE_UP, 0},  {"pagedown", SCAN_PAGE_DOWN, 0},
    {"esc", SCAN_ESC, 0},         {"f1", SCAN_F1, 0},
    {"f2", SCAN_F2, 0},           {"f3", SCAN_F3, 0},
    {"f4", SCAN_F4, 0},           {"f5", SCAN_F5, 0},
    {"f6", SCAN_F6, 0},           {"f7", SCAN_F7, 0},
    {"f8", SCAN_F8, 0},           {"f9", SCAN_F9, 0},
    {"f10", SCAN_F10, 0},         {"f11", SCAN_F11, 0},
    {"f12", SCAN_F12, 0},         {"enter", SCAN_NULL, CHAR_CARRIAGE_RETURN},
    {"tab", SCAN_NULL, CHAR_TAB}, {"backspace", SCAN_NULL, CHAR_BACKSPACE},
    {"space", SCAN_NULL, u' '},
};

struct Modifier {
  std::string_view prefix;
  UINT32 state;
};

constexpr Modifier kModifiers[] = {
    {"ctrl-", EFI_LEFT_CONTROL_PRESSED},  {"rctrl-", EFI_RIGHT_CONTROL_PRESSED}, {"shift-", EFI_LEFT_SHIFT_PRESSED},
    {"rshift-", EFI_RIGHT_SHIFT_PRESSED}, {"alt-", EFI_LEFT_ALT_PRESSED},        {"ralt-", EFI_RIGHT_ALT_PRESSED},
};

// Strips modifier prefixes from the front until none matches, then looks the rest up. For
// "ctrl-shift-tab" the state collects Ctrl and Shift and "tab" is left for the table. Names are
// matched in lower case only.
std::optional<EFI_KEY_DATA> ParseKeyName(std::string_view name) {
  UINT32 state = 0;
  for (bool found = true; found;) {
    found = false;
    for (const Modifier &modifier : kModifiers) {
      // A prefix has to leave at least one character behind: "ctrl--" is Ctrl with a minus, while
      // "ctrl-" alone is not stripped and ends as an unknown name.
      if (name.size() > modifier.prefix.size() && name.starts_with(modifier.prefix)) {
        state |= modifier.state;
        name.remove_prefix(modifier.prefix.size());
        found = true;
      }
    }
  }
  if (state != 0) {
    state |= EFI_SHIFT_STATE_VALID;
  }
  for (const NamedKey &key : kNamedKeys) {
    if (key.name == name) {
      return MakeKey(key.scanCode, key.unicodeChar, state);
    }
  }
  auto character = text::FromUtf8(name);
  // A single character counts only with a modifier: {ctrl-c} is a key, {c} is an error, as a plain
  // c is typed without braces.
  if (state != 0 && character && character->size() == 1) {
    return MakeKey(SCAN_NULL, (*character)[0], state);
  }
  return std::nullopt;
}

// The words are views into the argument, so its text must outlive them. Runs of spaces count as
// one separator, and blank text gives no words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      break;
    }
    size_t end = text.find(' ', start);
    // Without a further space end is npos, and the oversized length is cut by substr to the rest
    // of the text.
    words.push_back(text.substr(start, end - start));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  return words;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number &value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole word: "250ms" stops early and fails, as does a value too large
  // for Number. A minus sign is accepted only for signed types, so a mouse may move by -5 but a
  // pause may not last that long.
  return error == std::errc() && end == text.data() + text.size();
}

// The contents of one {...}; nothing when they are not understood.
std::optional<ScriptStep> ParseBraces(std::string_view inside) {
  std::vector<std::string_view> words = Words(inside);
  if (words.size() == 2 && words[0] == "pause") {
    uint64_t milliseconds = 0;
    if (ParseNumber(words[1], milliseconds)) {
      return Pause{milliseconds};
    }
    return std::nullopt;
  }
  // Two words after "mouse" are the distances; up to two more name the buttons held, in either
  // order. A button not named is up.
  if (words.size() >= 3 && words.size() <= 5 && words[0] == "mouse") {
    PointerMove move{0, 0, false, false};
    if (!ParseNumber(words[1], move.dx) || !ParseNumber(words[2], move.dy)) {
      return std::nullopt;
    }
    for (size_t i = 3; i < words.size(); ++i) {
      if (words[i] != "left" && words[i] != "right") {
        return std::nullopt;
      }
      (words[i] == "left" ? move.left : move.right) = true;
    }
    return move;
  }
  if (words.size() == 1) {
    if (auto key = ParseKeyName(words[0])) {
      return *key;
    }
  }
  return std::nullopt;
}

// Builds a fresh result, which keeps the promise that steps is empty whenever error is set.
KeyScript Fail(size_t line, std::string message) {
  return KeyScript{{}, "line " + std::to_string(line) + ": " + std::move(message)};
}

}  // namespace

KeyScript ParseKeyScript(std::string_view script) {
  auto text = text::FromUtf8(script);
  if (!text) {
    return Fail(1, "the script is not UTF-8 text of the basic plane");
  }
  KeyScript result;
  size_t line = 1;
  for (size_t i = 0; i < text->size(); ++i) {
    char16_t c = (*text)[i];
    if (c == u'\n') {
      result.steps.push_back(MakeKey(SCAN_NULL, CHAR_CARRIAGE_RETURN));
      ++line;
    } else if (c == u'\r') {
      // Skipped so that a line ending in CR LF gives one Enter, not two.
      continue;
    } else if (c == u'{' && i + 1 < text->size() && (*text)[i + 1] == u'{') {
      result.steps.push_back(MakeKey(SCAN_NULL, u'{'));
      ++i;
    } else if (c == u'{') {
      size_t close = text->find(u'}', i);
      size_t newline = text->find(u'\n', i);
      // The closing brace must be on the same line. With no newline left, newline is npos, the
      // largest value, so the comparison does not reject the last line.
      if (close == std::u16string::npos || close > newline) {
        return Fail(line, "'{' without '}'");
      }
      std::string inside = text::ToUtf8(text->substr(i + 1, close - i - 1));
      auto step = ParseBraces(inside);
      if (!step) {
        return Fail(line, "unknown key or step '{" + inside + "}'");
      }
      result.steps.push_back(*step);
      // Continues at the closing brace, which the loop's increment then steps over. A '}' met
      // outside braces falls through to the last branch and is typed as itself.
      i = close;
    } else {
      result.steps.push_back(MakeKey(SCAN_NULL, c));
    }
  }
  return result;
}

}  // namespace hostfw::console
