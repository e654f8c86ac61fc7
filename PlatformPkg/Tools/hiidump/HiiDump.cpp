// The text form of HII package lists. Every field read is bounds-checked against its package.
#include "HiiDump.h"

#include <cstdio>

namespace HiiDump {
namespace {

// Turns HII package lists into indented text. PackageLists walks the lists and hands each package
// to Package, which chooses a printer by the type byte; forms and strings go on to FormPackage and
// StringPackage. They all read through Reader, whose number accessors check nothing, so the range
// has to be proven with Has or a length test first. Failures are reported as ordinary text
// containing "error:", which PackageLists searches for to know when to stop.
struct Reader {
  const uint8_t *Data;
  size_t Size;

  // Subtracting only after At <= Size keeps huge values from wrapping around. With Size 10, Has(8,
  // 2) holds while Has(8, 3) and Has(11, 0) fail.
  bool Has(size_t At, size_t Count) const { return At <= Size && Count <= Size - At; }
  unsigned U8(size_t At) const { return Data[At]; }
  // Built byte by byte as little-endian, so At may be unaligned and the host's byte order does not
  // matter: bytes 34 12 give 0x1234.
  unsigned U16(size_t At) const { return Data[At] | (Data[At + 1] << 8); }
  uint32_t U32(size_t At) const { return U16(At) | (uint32_t(U16(At + 2)) << 16); }
};

// Digits is a minimum width without the 0x prefix, padded with zeros: Hex(5, 2) gives 0x05, and a
// wider value is not cut.
std::string Hex(uint64_t Value, int Digits) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "0x%0*llx", Digits, static_cast<unsigned long long>(Value));
  return Text;
}

// Reads 16 bytes that the caller has already checked. The first three fields are little-endian
// numbers and the last eight bytes print in storage order, as EFI GUIDs are laid out.
std::string Guid(const Reader &R, size_t At) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", R.U32(At), R.U16(At + 4),
                R.U16(At + 6), R.U8(At + 8), R.U8(At + 9), R.U8(At + 10), R.U8(At + 11), R.U8(At + 12), R.U8(At + 13),
                R.U8(At + 14), R.U8(At + 15));
  return Text;
}

std::string Bytes(const Reader &R, size_t At, size_t Count) {
  std::string Text;
  for (size_t Index = 0; Index < Count; ++Index) {
    char Byte[4];
    std::snprintf(Byte, sizeof Byte, "%s%02x", Index == 0 ? "" : " ", R.U8(At + Index));
    Text += Byte;
  }
  return Text;
}

// A UCS-2 text with its NUL, shown quoted with non-ASCII characters escaped; At moves past it.
bool Ucs2(const Reader &R, size_t &At, std::string &Out) {
  // On failure Out keeps this quote and the characters read so far, without a closing quote.
  Out = "\"";
  while (true) {
    if (!R.Has(At, 2)) {
      return false;
    }
    const unsigned Char = R.U16(At);
    At += 2;
    if (Char == 0) {
      break;
    }
    if (Char >= 0x20 && Char < 0x7F && Char != '"' && Char != '\\') {
      Out += char(Char);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04x", Char);
      Out += Escape;
    }
  }
  Out += "\"";
  return true;
}

// Copies bytes as they are, without quotes or escapes, and moves At past the NUL. The search stops
// at the Reader's end, so callers pass a shortened Reader to confine it to one structure.
bool Ascii(const Reader &R, size_t &At, std::string &Out) {
  Out.clear();
  while (R.Has(At, 1)) {
    const unsigned Char = R.U8(At++);
    if (Char == 0) {
      return true;
    }
    Out += char(Char);
  }
  return false;
}

std::string Pad(int Indent) {
  return std::string(size_t(Indent), ' ');
}

// At is the cursor that the lambdas and the switch advance together. Ids are not stored in the
// blocks but counted from 1: after two strings and a skip of 3, the next string is number 6.
std::string StringBlocks(const Reader &R, size_t At, int Indent) {
  std::string Out;
  unsigned Id = 1;
  auto Line = [&](const std::string &Text) { Out += Pad(Indent) + Text + "\n"; };
  // Prints Count consecutive strings from At. Lines printed before a string that does not fit stay
  // in the output.
  auto Texts = [&](unsigned Count, bool Ucs) {
    for (unsigned Index = 0; Index < Count; ++Index) {
      std::string Text;
      if (Ucs ? !Ucs2(R, At, Text) : !Ascii(R, At, Text)) {
        return false;
      }
      Line(std::to_string(Id++) + (Ucs ? " " : " scsu ") + (Ucs ? Text : "\"" + Text + "\""));
    }
    return true;
  };
  while (true) {
    if (!R.Has(At, 1)) {
      return Out + Pad(Indent) + "error: string blocks run past the package\n";
    }
    const unsigned Type = R.U8(At++);
    // Cases clear this instead of returning, so one message after the switch serves them all.
    bool Fits = true;
    switch (Type) {
      case 0x00:
        return Out;
      case 0x10:
      case 0x14:
        Fits = Texts(1, Type == 0x14);
        break;
      case 0x11:
      case 0x15:
        // The && guards the read of the font byte, and the commas fix the order: print the font,
        // step over it, then read the text.
        Fits = R.Has(At, 1) && (Line("font " + std::to_string(R.U8(At))), ++At, Texts(1, Type == 0x15));
        break;
      case 0x12:
      case 0x16:
        // At has to move before Texts starts reading there, which leaves the two-byte count behind
        // it at At - 2.
        Fits = R.Has(At, 2) && (At += 2, Texts(R.U16(At - 2), Type == 0x16));
        break;
      case 0x13:
      case 0x17:
        // The font byte comes first and the count after it, so once At has moved by 3 the count is
        // again at At - 2.
        Fits = R.Has(At, 3) && (Line("font " + std::to_string(R.U8(At))), At += 3, Texts(R.U16(At - 2), Type == 0x17));
        break;
      case 0x20:
        Fits = R.Has(At, 2);
        if (Fits) {
          // A duplicate takes an id of its own, so later strings are numbered after it.
          Line(std::to_string(Id++) + " duplicate of " + std::to_string(R.U16(At)));
          At += 2;
        }
        break;
      case 0x21:
      case 0x22: {
        const size_t Width = Type == 0x21 ? 2 : 1;
        Fits = R.Has(At, Width);
        if (Fits) {
          const unsigned Count = Width == 2 ? R.U16(At) : R.U8(At);
          Line("skip " + std::to_string(Count));
          Id += Count;
          At += Width;
        }
        break;
      }
      case 0x30:
      case 0x31:
      case 0x32: {
        // The three types differ in the width of their length field, which follows the second type
        // byte.
        const size_t Width = Type == 0x30 ? 1 : Type == 0x31 ? 2 : 4;
        Fits = R.Has(At, 1 + Width);
        if (!Fits) {
          break;
        }
        const unsigned Type2 = R.U8(At);
        const uint32_t Length = Width == 1 ? R.U8(At + 1) : Width == 2 ? R.U16(At + 1) : R.U32(At + 1);
        // Length counts from the block's type byte, which At has already passed.
        const size_t Start = At - 1;
        // The minimum covers both type bytes and the length field. It also ensures that the cursor
        // moves forward, as a Length of 0 would otherwise loop forever.
        Fits = Length >= 2 + Width && R.Has(Start, Length);
        if (!Fits) {
          break;
        }
        if (Type2 == 0x40 && Length >= 11) {
          size_t NameAt = Start + 11;
          std::string Name;
          // The Reader ends with the block, so a name without a NUL cannot run into the next one.
          // The line is printed even then, ahead of the error.
          Fits = Ucs2(Reader{R.Data, Start + Length}, NameAt, Name);
          Line("font-block id=" + std::to_string(R.U8(Start + 4)) + " size=" + std::to_string(R.U16(Start + 5)) +
               " style=" + Hex(R.U32(Start + 7), 8) + " name=" + Name);
        } else {
          Line("extension " + Hex(Type2, 2) + " (" + std::to_string(Length) + " bytes)");
        }
        // The next block is found from Length and not from what was decoded, so undecoded bytes
        // are stepped over.
        At = Start + Length;
        break;
      }
      default:
        // Without knowing the type there is no way to tell where the next block starts, so the
        // walk ends here.
        return Out + Pad(Indent) + "error: unknown string block type " + Hex(Type, 2) + "\n";
    }
    if (!Fits) {
      return Out + Pad(Indent) + "error: string block runs past the package\n";
    }
  }
}

std::string StringPackage(const Reader &R, int Indent) {
  // The language begins at byte 46, so 47 bytes leave room for at least its NUL.
  if (!R.Has(0, 47)) {
    return Pad(Indent) + "error: string package header truncated\n";
  }
  const uint32_t HeaderSize = R.U32(4);
  const uint32_t InfoOffset = R.U32(8);
  size_t At = 46;
  std::string Language;
  // The language must end within the header and within the package, whichever is shorter. A
  // HeaderSize below 47 fails here as well, since no byte is left at 46.
  if (!Ascii(Reader{R.Data, HeaderSize < R.Size ? HeaderSize : R.Size}, At, Language)) {
    return Pad(Indent) + "error: language runs past the header\n";
  }
  // An offset equal to the package size passes, and StringBlocks then reports the missing end
  // block.
  if (InfoOffset < HeaderSize || InfoOffset > R.Size) {
    return Pad(Indent) + "error: string information offset outside the package\n";
  }
  return Pad(Indent) + "strings " + Language + " name=" + std::to_string(R.U16(44)) + " (" + std::to_string(R.Size) +
         " bytes)\n" + StringBlocks(R, InfoOffset, Indent + 2);
}

struct OpName {
  unsigned Op;
  const char *Name;
};

constexpr OpName kOpNames[] = {{0x01, "FORM"},
                               {0x02, "SUBTITLE"},
                               {0x03, "TEXT"},
                               {0x04, "IMAGE"},
                               {0x05, "ONE_OF"},
                               {0x06, "CHECKBOX"},
                               {0x07, "NUMERIC"},
                               {0x08, "PASSWORD"},
                               {0x09, "ONE_OF_OPTION"},
                               {0x0A, "SUPPRESS_IF"},
                               {0x0B, "LOCKED"},
                               {0x0C, "ACTION"},
                               {0x0D, "RESET_BUTTON"},
                               {0x0E, "FORM_SET"},
                               {0x0F, "REF"},
                               {0x10, "NO_SUBMIT_IF"},
                               {0x11, "INCONSISTENT_IF"},
                               {0x12, "EQ_ID_VAL"},
                               {0x13, "EQ_ID_ID"},
                               {0x14, "EQ_ID_VAL_LIST"},
                               {0x15, "AND"},
                               {0x16, "OR"},
                               {0x17, "NOT"},
                               {0x18, "RULE"},
                               {0x19, "GRAY_OUT_IF"},
                               {0x1A, "DATE"},
                               {0x1B, "TIME"},
                               {0x1C, "STRING"},
                               {0x1D, "REFRESH"},
                               {0x1E, "DISABLE_IF"},
                               {0x1F, "ANIMATION"},
                               {0x23, "ORDERED_LIST"},
                               {0x24, "VARSTORE"},
                               {0x25, "VARSTORE_NAME_VALUE"},
                               {0x26, "VARSTORE_EFI"},
                               {0x27, "VARSTORE_DEVICE"},
                               {0x28, "VERSION"},
                               {0x29, "END"},
                               {0x46, "TRUE"},
                               {0x47, "FALSE"},
                               {0x5A, "VALUE"},
                               {0x5B, "DEFAULT"},
                               {0x5C, "DEFAULTSTORE"},
                               {0x5F, "GUID"},
                               {0x61, "MODAL_TAG"},
                               {0x62, "REFRESH_ID"},
                               {0x63, "WARNING_IF"}};

// An op-code without an entry prints as its number, so 0x2F comes out as 0x2f.
std::string OpNameOf(unsigned Op) {
  for (const OpName &Entry : kOpNames) {
    if (Entry.Op == Op) {
      return Entry.Name;
    }
  }
  return Hex(Op, 2);
}

// Decoded fields of the op-codes the forms use; any other op-code shows its payload bytes.
std::string OpFields(const Reader &R, size_t At, unsigned Op, size_t Length) {
  // Reads up to byte 12, so it may be called only when Length is at least 13.
  auto Q = [&] {
    return "prompt=" + std::to_string(R.U16(At + 2)) + " help=" + std::to_string(R.U16(At + 4)) +
           " question=" + Hex(R.U16(At + 6), 4) + " varstore=" + Hex(R.U16(At + 8), 4) +
           " offset=" + Hex(R.U16(At + 10), 4) + " flags=" + Hex(R.U8(At + 12), 2);
  };
  // Gives nothing when From equals Length; otherwise the text starts with a space, ready to be
  // appended to other fields.
  auto Rest = [&](size_t From) { return From < Length ? " data=" + Bytes(R, At + From, Length - From) : ""; };
  std::string Name;
  size_t NameAt = 0;
  switch (Op) {
    case 0x0E:
      if (Length >= 23) {
        std::string Text = "guid=" + Guid(R, At + 2) + " title=" + std::to_string(R.U16(At + 18)) +
                           " help=" + std::to_string(R.U16(At + 20));
        // The low two bits of byte 22 give the number of class GUIDs, but only those that fit are
        // shown: with a count of 2 and Length 39, one is printed, as 23 + 16 = 39.
        for (size_t Class = 0; Class < (R.U8(At + 22) & 3u) && 23 + 16 * (Class + 1) <= Length; ++Class) {
          Text += " class=" + Guid(R, At + 23 + 16 * Class);
        }
        return Text;
      }
      break;
    case 0x01:
      if (Length >= 6) {
        return "id=" + Hex(R.U16(At + 2), 4) + " title=" + std::to_string(R.U16(At + 4));
      }
      break;
    case 0x02:
      if (Length >= 7) {
        return "prompt=" + std::to_string(R.U16(At + 2)) + " help=" + std::to_string(R.U16(At + 4)) +
               " flags=" + Hex(R.U8(At + 6), 2);
      }
      break;
    case 0x03:
      if (Length >= 8) {
        return "prompt=" + std::to_string(R.U16(At + 2)) + " help=" + std::to_string(R.U16(At + 4)) +
               " text=" + std::to_string(R.U16(At + 6));
      }
      break;
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x0C:
    case 0x0F:
    case 0x1C:
    case 0x23:
      if (Length >= 13) {
        return Q() + Rest(13);
      }
      break;
    case 0x09:
      if (Length >= 6) {
        return "option=" + std::to_string(R.U16(At + 2)) + " flags=" + Hex(R.U8(At + 4), 2) +
               " type=" + std::to_string(R.U8(At + 5)) + Rest(6);
      }
      break;
    case 0x24:
      NameAt = At + 22;
      // More than 22 bytes means that the fixed fields are present and the name has at least one
      // byte. The shortened Reader makes the name end inside this op-code.
      if (Length > 22 && Ascii(Reader{R.Data, At + Length}, NameAt, Name)) {
        return "guid=" + Guid(R, At + 2) + " id=" + Hex(R.U16(At + 18), 4) + " size=" + std::to_string(R.U16(At + 20)) +
               " name=" + Name;
      }
      break;
    case 0x26:
      NameAt = At + 26;
      if (Length > 26 && Ascii(Reader{R.Data, At + Length}, NameAt, Name)) {
        return "id=" + Hex(R.U16(At + 2), 4) + " guid=" + Guid(R, At + 4) + " attributes=" + Hex(R.U32(At + 20), 8) +
               " size=" + std::to_string(R.U16(At + 24)) + " name=" + Name;
      }
      break;
    case 0x25:
      if (Length >= 20) {
        return "id=" + Hex(R.U16(At + 2), 4) + " guid=" + Guid(R, At + 4);
      }
      break;
    case 0x5F:
      if (Length >= 18) {
        return "guid=" + Guid(R, At + 2) + Rest(18);
      }
      break;
    default:
      // FormPackage puts its own space before the fields, so the leading one is dropped.
      return Rest(2).empty() ? "" : Rest(2).substr(1);
  }
  // Reached when a case breaks out on a length or name test. FormPackage still prints the
  // remaining op-codes, but PackageLists stops after this package because of the "error:" text.
  return "error: op-code too short for its fields";
}

std::string FormPackage(const Reader &R, int Indent) {
  std::string Out = Pad(Indent) + "forms (" + std::to_string(R.Size) + " bytes)\n";
  int Depth = 0;
  // Op-codes start behind the four-byte package header.
  for (size_t At = 4; At < R.Size;) {
    if (!R.Has(At, 2)) {
      return Out + Pad(Indent + 2) + "error: op-code header runs past the package\n";
    }
    const unsigned Op = R.U8(At);
    // The low seven bits are the length and the top bit opens a scope: 0x8E is a 14-byte op-code
    // with a scope.
    const size_t Length = R.U8(At + 1) & 0x7F;
    const bool Scope = (R.U8(At + 1) & 0x80) != 0;
    // OpFields relies on this check, as it compares its reads only with Length. A length below 2
    // could not even hold the header, and 0 would never advance.
    if (Length < 2 || !R.Has(At, Length)) {
      return Out + Pad(Indent + 2) + "error: op-code length " + std::to_string(Length) + " at offset " +
             std::to_string(At) + "\n";
    }
    if (Op == 0x29) {
      if (Depth == 0) {
        return Out + Pad(Indent + 2) + "error: END without an open scope\n";
      }
      // Lowered before printing, so END lines up with the op-code that opened the scope.
      --Depth;
    }
    const std::string Fields = OpFields(R, At, Op, Length);
    Out +=
        Pad(Indent + 2 + 2 * Depth) + OpNameOf(Op) + (Fields.empty() ? "" : " " + Fields) + (Scope ? " {" : "") + "\n";
    // Raised only after printing, so the indentation applies to the op-codes inside the scope.
    if (Scope) {
      ++Depth;
    }
    At += Length;
  }
  if (Depth != 0) {
    Out += Pad(Indent + 2) + "error: " + std::to_string(Depth) + " scopes left open\n";
  }
  return Out;
}

}  // namespace

// Size is what is available and may reach beyond this package; the length in the header decides
// where it ends.
std::string Package(const uint8_t *Data, size_t Size, int Indent) {
  const Reader R{Data, Size};
  if (!R.Has(0, 4)) {
    return Pad(Indent) + "error: package header truncated\n";
  }
  // The first four bytes hold a 24-bit length and, on top, the type: 14 00 00 02 is a 20-byte
  // package of type 2.
  const uint32_t Length = R.U32(0) & 0xFFFFFF;
  const unsigned Type = R.U8(3);
  if (Length < 4 || Length > Size) {
    return Pad(Indent) + "error: package length " + std::to_string(Length) + " does not fit\n";
  }
  // Cut to the package's own length, so that the printers cannot read into the package behind it.
  const Reader Body{Data, Length};
  switch (Type) {
    case 0x01:
      return Length >= 20 ? Pad(Indent) + "guid " + Guid(R, 4) + " (" + std::to_string(Length) + " bytes)\n"
                          : Pad(Indent) + "error: GUID package too short\n";
    case 0x02:
      return FormPackage(Body, Indent);
    case 0x04:
      return StringPackage(Body, Indent);
    case 0x08:
      return Pad(Indent) + "device-path " + Bytes(Body, 4, Length - 4) + "\n";
    case 0x09:
      return Pad(Indent) + "keyboard-layouts" + (Length >= 6 ? " count=" + std::to_string(R.U16(4)) : "") + " (" +
             std::to_string(Length) + " bytes)\n";
    case 0xDF:
      return Pad(Indent) + "end\n";
    default:
      return Pad(Indent) + "package type " + Hex(Type, 2) + " (" + std::to_string(Length) + " bytes)\n";
  }
}

// Empty input gives empty text. On an error, everything printed so far is kept in front of the
// message.
std::string PackageLists(const uint8_t *Data, size_t Size) {
  const Reader R{Data, Size};
  std::string Out;
  for (size_t At = 0; At < Size;) {
    if (!R.Has(At, 20)) {
      return Out + "error: package list header truncated\n";
    }
    const uint32_t Length = R.U32(At + 16);
    // The minimum of 24 is the 20-byte list header plus a four-byte end package, which also
    // guarantees that At advances.
    if (Length < 24 || !R.Has(At, Length)) {
      return Out + "error: package list length " + std::to_string(Length) + " does not fit\n";
    }
    Out += "package-list " + Guid(R, At) + " (" + std::to_string(Length) + " bytes)\n";
    bool Ended = false;
    for (size_t Offset = At + 20; Offset < At + Length && !Ended;) {
      // Package may see everything up to the end of this list but nothing of the next one.
      const std::string Text = Package(Data + Offset, At + Length - Offset, 2);
      Out += Text;
      // Text without an error means that the package header and length were accepted. The
      // unchecked reads below depend on that, and so does Offset moving on by at least 4.
      if (Text.find("error:") != std::string::npos) {
        return Out;
      }
      Ended = R.U8(Offset + 3) == 0xDF;
      Offset += R.U32(Offset) & 0xFFFFFF;
      // The end package must be the last thing in the list, so its end has to meet the list's
      // length exactly.
      if (Ended && Offset != At + Length) {
        return Out + "error: bytes after the end package\n";
      }
    }
    if (!Ended) {
      return Out + "error: no end package\n";
    }
    At += Length;
  }
  return Out;
}

}  // namespace HiiDump
