/*
 * Decodes terminal input kept in pending_, one key at a time from its front. feed appends bytes
 * and stops at the first incomplete sequence; idle is for when no more bytes are coming, and
 * forces a decision on what is left. Both rely on decodeOne, which reports how many bytes to erase
 * and may use up bytes without producing a key.
 */
#include "Devices/Console/KeyDecoder.h"

#include <IndustryStandard/TerminalKeyCodes.h>

#include <optional>

#include "Devices/Console/Keys.h"
#include "Core/Utf8.h"

namespace hostfw::console {

namespace {

constexpr unsigned char kEsc = 0x1B;
// Bounds the parameter bytes of one CSI sequence, so that a stream of digits cannot keep pending_
// waiting and growing.
constexpr size_t kLongestParameters = 16;

// xterm's modifier parameter is 1 + Shift(1) + Alt(2) + Ctrl(4) + Meta(8).
UINT32 ModifierState(unsigned parameter) {
  if (parameter <= 1) {
    return 0;
  }
  unsigned bits = parameter - 1;
  UINT32 state = EFI_SHIFT_STATE_VALID;
  state |= (bits & 1) ? EFI_LEFT_SHIFT_PRESSED : 0;
  state |= (bits & 2) ? EFI_LEFT_ALT_PRESSED : 0;
  state |= (bits & 4) ? EFI_LEFT_CONTROL_PRESSED : 0;
  state |= (bits & 8) ? EFI_LEFT_LOGO_PRESSED : 0;
  return state;
}

// Takes what stands between ESC [ and the final byte. "5;3" gives the numbers 5 and 3, the second
// being the modifier, here Alt; an absent number stays 0, which means no modifier. An empty result
// makes the caller swallow the sequence without a key.
std::optional<EFI_KEY_DATA> CsiKey(std::string_view parameters, char final) {
  unsigned numbers[2] = {0, 0};
  size_t index = 0;
  for (char c : parameters) {
    if (c == ';') {
      if (++index == 2) {
        return std::nullopt;
      }
    } else if (c >= '0' && c <= '9' && numbers[index] < 1000) {
      // The test against 1000 lets a number reach four digits and rejects a fifth, so this cannot
      // overflow.
      numbers[index] = numbers[index] * 10 + unsigned(c - '0');
    } else {
      return std::nullopt;
    }
  }
  UINT32 state = ModifierState(numbers[1]);
  if (final == '~') {
    const UINT16 scanCode = TerminalTildeScanCode(numbers[0]);
    return scanCode != SCAN_NULL ? std::optional(MakeKey(scanCode, 0, state)) : std::nullopt;
  }
  if (final == 'Z') {
    return MakeKey(SCAN_NULL, CHAR_TAB, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED);
  }
  if (const UINT16 scanCode = TerminalLetterScanCode(final); scanCode != SCAN_NULL) {
    return MakeKey(scanCode, 0, state);
  }
  return std::nullopt;
}

size_t Utf8Length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;  // a stray continuation or invalid byte: dropped alone
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<EFI_KEY_DATA> &keys) {
  pending_ += bytes;
  while (!pending_.empty()) {
    size_t used = decodeOne(keys, false);
    if (used == 0) {
      break;
    }
    pending_.erase(0, used);
  }
}

void KeyDecoder::idle(std::vector<EFI_KEY_DATA> &keys) {
  while (!pending_.empty()) {
    // With final set, decodeOne uses at least one byte on every path; this loop depends on that to
    // end.
    pending_.erase(0, decodeOne(keys, true));
  }
}

size_t KeyDecoder::decodeOne(std::vector<EFI_KEY_DATA> &keys, bool final) {
  const std::string_view in = pending_;
  const auto lead = static_cast<unsigned char>(in[0]);
  if (lead != kEsc) {
    if (lead < 0x20 || lead == 0x7F) {
      keys.push_back(ControlByteKey(lead));
      return 1;
    }
    size_t length = Utf8Length(lead);
    if (in.size() < length) {
      return final ? in.size() : 0;
    }
    auto text = text::FromUtf8(in.substr(0, length));
    // Text that does not decode to exactly one UTF-16 unit gives no key, since a key holds a
    // single CHAR16, but its bytes are still used up.
    if (lead < 0x80 || (length > 1 && text && text->size() == 1)) {
      keys.push_back(MakeKey(SCAN_NULL, lead < 0x80 ? CHAR16(lead) : (*text)[0]));
    }
    return lead >= 0x80 && lead < 0xC0 ? 1 : length;
  }
  const EFI_KEY_DATA esc = MakeKey(SCAN_ESC, 0);
  if (in.size() == 1) {
    if (final) {
      keys.push_back(esc);
      return 1;
    }
    return 0;
  }
  if (in[1] == 'O') {  // SS3: ESC O letter
    if (in.size() < 3) {
      // If the terminal goes quiet after ESC O, only the ESC is used, and the O is then decoded as
      // a typed letter.
      return final ? (keys.push_back(esc), 1) : 0;
    }
    if (const UINT16 scanCode = TerminalLetterScanCode(in[2]); scanCode != SCAN_NULL) {
      keys.push_back(MakeKey(scanCode, 0));
    }
    return 3;
  }
  if (in[1] == '[') {
    if (in.size() >= 3 && in[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
      if (in.size() < 4) {
        return final ? in.size() : 0;
      }
      if (in[3] >= 'A' && in[3] <= 'E') {
        keys.push_back(MakeKey(UINT16(SCAN_F1 + (in[3] - 'A')), 0));
      }
      return 4;
    }
    size_t end = 2;
    // For ESC [ 1 ; 5 A, end stops at 5, CsiKey gets "1;5" and 'A', modifier 5 means Ctrl, and 6
    // bytes are used.
    while (end < in.size() && in[end] >= 0x30 && in[end] <= 0x3F && end - 2 < kLongestParameters) {
      ++end;
    }
    if (end == in.size()) {
      return final ? in.size() : 0;
    }
    // The offending byte itself is kept: in ESC [ 1 ESC three bytes go, and the second ESC can
    // start a new key.
    if (in[end] < 0x40 || in[end] > 0x7E) {
      return end;  // not a sequence: its bytes are dropped, what follows is decoded afresh
    }
    if (auto key = CsiKey(in.substr(2, end - 2), in[end])) {
      keys.push_back(*key);
    }
    return end + 1;
  }
  // ESC before a printable character is how terminals send Alt with it.
  if (auto next = static_cast<unsigned char>(in[1]); next >= 0x20 && next < 0x7F) {
    keys.push_back(MakeKey(SCAN_NULL, next, EFI_SHIFT_STATE_VALID | EFI_LEFT_ALT_PRESSED));
    return 2;
  }
  // Before a control byte or a non-ASCII one, ESC counts as the Esc key by itself, and the byte
  // after it is decoded on the next call.
  keys.push_back(esc);
  return 1;
}

}  // namespace hostfw::console
