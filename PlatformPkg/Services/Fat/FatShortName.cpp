/*
 * Builds and reads the 11-byte names of directory entries. ExactShortName accepts a name only if
 * it fits unchanged; AliasShortName makes a form for other names by dropping or replacing
 * characters and adding a number. Both blank the field before filling each part from its left, so
 * short parts keep their padding. ShortEntryName goes the other way, from the stored bytes to
 * text.
 */
#include "Fat/FatShortName.h"

namespace FatCore {

namespace {

// Lower-case letters fail here, so ExactShortName refuses them, while Basis raises them before it
// asks.
bool ShortChar(CHAR16 c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
    return true;
  }
  for (const CHAR16 *allowed = u"!#$%&'()-@^_`{}~"; *allowed != 0; ++allowed) {
    if (c == *allowed) {
      return true;
    }
  }
  return false;
}

CHAR16 Upper(CHAR16 c) {
  return (c >= u'a' && c <= u'z') ? CHAR16(c - 0x20) : c;
}

// Up to `room` characters of a part as an alias holds them: upper case, characters an 8.3 name cannot
// hold as '_', dots and blanks left out; the count written.
UINTN Basis(const CHAR16 *part, UINTN length, UINT8 *out, UINTN room) {
  UINTN written = 0;
  for (UINTN i = 0; i < length && written < room; ++i) {
    if (part[i] == u'.' || part[i] == u' ') {
      continue;
    }
    CHAR16 upper = Upper(part[i]);
    out[written++] = ShortChar(upper) ? UINT8(upper) : UINT8('_');
  }
  return written;
}

void Blank(UINT8 *shortName) {
  for (UINTN i = 0; i < kShortNameSize; ++i) {
    shortName[i] = ' ';
  }
}

}  // namespace

UINT8 ShortNameChecksum(const UINT8 *shortName) {
  UINT8 sum = 0;
  for (UINTN i = 0; i < kShortNameSize; ++i) {
    // The sum turns right by one bit, its low bit coming round to the top, before each byte is
    // added modulo 256: 0x01 becomes 0x80, and adding 'A' (0x41) gives 0xC1.
    sum = UINT8(((sum & 1) ? 0x80 : 0) + (sum >> 1) + shortName[i]);
  }
  return sum;
}

bool ExactShortName(const CHAR16 *name, UINTN length, UINT8 *shortName) {
  UINTN dot = 0;
  while (dot < length && name[dot] != u'.') {
    ++dot;
  }
  UINTN extension = dot < length ? length - dot - 1 : 0;
  // A name ending in its only dot is refused here; a second dot fails ShortChar below.
  if (dot == 0 || dot > 8 || extension > 3 || (dot < length && extension == 0)) {
    return false;
  }
  for (UINTN i = 0; i < length; ++i) {
    if (i != dot && !ShortChar(name[i])) {
      return false;
    }
  }
  Blank(shortName);
  for (UINTN i = 0; i < dot; ++i) {
    shortName[i] = UINT8(name[i]);
  }
  for (UINTN i = 0; i < extension; ++i) {
    shortName[8 + i] = UINT8(name[dot + 1 + i]);
  }
  return true;
}

void AliasShortName(const CHAR16 *name, UINTN length, UINT32 tail, UINT8 *shortName) {
  UINTN dot = length;
  while (dot > 0 && name[dot - 1] != u'.') {
    --dot;
  }
  // dot is one past the last '.', or 0 without one; a leading dot starts no extension.
  bool split = dot > 1;
  UINTN baseLength = split ? dot - 1 : length;
  UINT8 number[11];
  UINTN digits = 0;
  // Digits come out lowest first and are written back in reverse. Tail 12 takes two, which leaves
  // five characters of base: "longfile.text" becomes LONGF~12TEX.
  do {
    number[digits++] = UINT8('0' + tail % 10);
    tail /= 10;
  } while (tail != 0 && digits < 7);
  Blank(shortName);
  UINTN room = 8 - 1 - digits;
  UINTN base = Basis(name, baseLength, shortName, room);
  if (base == 0 && room > 0) {
    shortName[base++] = '_';
  }
  shortName[base++] = '~';
  while (digits > 0) {
    shortName[base++] = number[--digits];
  }
  if (split) {
    Basis(name + dot, length - dot, shortName + 8, 3);
  }
}

UINTN ShortEntryName(const RawEntry &entry, CHAR16 (&name)[kShortNameLongest]) {
  auto part = [&](UINTN at, UINTN size, bool lower, UINTN written) {
    UINTN end = size;
    while (end > 0 && entry[at + end - 1] == ' ') {
      --end;
    }
    for (UINTN i = 0; i < end; ++i) {
      UINT8 c = (at + i == 0 && entry[0] == 0x05) ? kFreeEntry : entry[at + i];
      name[written++] = CHAR16(lower && c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    }
    return written;
  };
  UINTN length = part(0, 8, (entry[kNtReserved] & kLowerBase) != 0, 0);
  UINTN base = length;
  // The extension is written one place past the base, leaving a gap for the dot, which is filled
  // only if an extension turned up.
  length = part(8, 3, (entry[kNtReserved] & kLowerExtension) != 0, base + 1);
  if (length == base + 1) {
    return base;  // no extension
  }
  name[base] = u'.';
  return length;
}

}  // namespace FatCore
