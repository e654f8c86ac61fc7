// The one string package of the library, merged at build time from the library's own strings and every
// command's: sorted by id, and a second string of one id fails the build.
#pragma once

#include "UefiShellDebug1CommandsLib.h"

namespace Debug1Build {

template <UINTN N>
struct MergedStrings {
  HiiBuild::StringEntry Entries[N];
};

template <UINTN LibraryCount, UINTN CommandCount>
consteval UINTN CountStrings(const DEBUG1_STRINGS (&Library)[LibraryCount],
                             const DEBUG1_COMMAND (&Commands)[CommandCount]) {
  UINTN Count = 0;
  for (const DEBUG1_STRINGS &Strings : Library) {
    Count += Strings.Count;
  }
  for (const DEBUG1_COMMAND &Command : Commands) {
    Count += Command.Strings.Count;
  }
  return Count;
}

template <UINTN N, UINTN LibraryCount, UINTN CommandCount>
consteval MergedStrings<N> MergeStrings(const DEBUG1_STRINGS (&Library)[LibraryCount],
                                        const DEBUG1_COMMAND (&Commands)[CommandCount]) {
  MergedStrings<N> Out{};
  UINTN Used = 0;
  auto Insert = [&Out, &Used](const DEBUG1_STRINGS &Strings) {
    for (UINTN Index = 0; Index < Strings.Count; ++Index) {
      const HiiBuild::StringEntry Entry = Strings.Entries[Index];
      UINTN At = Used++;
      for (; At > 0 && Out.Entries[At - 1].Id > Entry.Id; --At) {
        Out.Entries[At] = Out.Entries[At - 1];
      }
      if (At > 0 && Out.Entries[At - 1].Id == Entry.Id) {
        HiiBuild::BuildFailed("two diagnostic strings share one id");
      }
      Out.Entries[At] = Entry;
    }
  };
  for (const DEBUG1_STRINGS &Strings : Library) {
    Insert(Strings);
  }
  for (const DEBUG1_COMMAND &Command : Commands) {
    Insert(Command.Strings);
  }
  return Out;
}

}  // namespace Debug1Build
