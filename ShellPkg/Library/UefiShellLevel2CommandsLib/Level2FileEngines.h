// The copy and delete engines cp, mv and rm share.
#pragma once

#include <Protocol/SimpleFileSystem.h>

#include "Level2Commands.h"

// Whether a listed entry is a directory, by the information it was listed with.
inline BOOLEAN IsDirectoryEntry(IN CONST EFI_SHELL_FILE_INFO *Entry) {
  return Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

// How deep ls -r, cp -r and rm go into a tree: a directory that leads back to one above it (a damaged volume)
// would otherwise make a walk that never ends.
inline constexpr UINTN kLevel2TreeDepthLimit = 128;

// SHELL_SUCCESS while Path lies within the limit (counted in '\' separators), else reported with Command.
SHELL_STATUS Level2CheckTreeDepth(IN CONST CHAR16 *Command, IN CONST CHAR16 *Path);

// Reports why the directory Path could not be walked (its contents opened or read) and gives the status for it:
// out of memory as such, anything else as the file's error.
SHELL_STATUS Level2ReportWalkFailure(IN CONST CHAR16 *Command, IN CONST CHAR16 *Path, IN EFI_STATUS Status);

// Looks Pattern up into *Matches, NULL when nothing matches. A lookup that failed for another reason (no
// memory, a damaged directory) is no answer about the name: it is reported with Command and gives its status.
SHELL_STATUS Level2LookUp(IN CONST CHAR16 *Command, IN CONST CHAR16 *Pattern, IN UINT64 OpenMode,
                          OUT EFI_SHELL_FILE_INFO **Matches);

// Deletes Node (its open handle, which the delete consumes and forgets); a directory is emptied first, depth
// first, after one question for each directory with contents unless Quiet.
SHELL_STATUS RmRemoveTree(IN OUT EFI_SHELL_FILE_INFO *Node, IN BOOLEAN Quiet);

// Copies the file or directory tree Source to Dest. *Answer is the calling level's answer to the overwrite
// question (ShellAnswerNone before any): All and Cancel are kept there for the level's later items. Messages
// name CommandName.
SHELL_STATUS CpCopyOneItem(IN CONST CHAR16 *Source, IN CONST CHAR16 *Dest, IN OUT SHELL_PROMPT_ANSWER *Answer,
                           IN BOOLEAN Quiet, IN CONST CHAR16 *CommandName);

// Opens the positional values First..Last (wildcards allowed) into the one list *List with OpenMode. The first
// that adds nothing is reported as not found with Command and ends it with SHELL_NOT_FOUND, one whose lookup
// failed (no memory, a damaged directory) with that failure; with
// StopOnBreak a pending break ends the collection early, keeping what was gathered.
SHELL_STATUS Level2OpenEveryPattern(IN CONST CHAR16 *Command, IN CONST SHELL_ARG_PACKAGE *Package, IN UINTN First,
                                    IN UINTN Last, IN UINT64 OpenMode, IN BOOLEAN StopOnBreak,
                                    IN OUT EFI_SHELL_FILE_INFO **List);

// Gives the open file Handle the name Name (a path below its volume's root, or a name in its own directory)
// through its information record; EFI_OUT_OF_RESOURCES without pool.
EFI_STATUS Level2SetFileName(IN SHELL_FILE_HANDLE Handle, IN CONST CHAR16 *Name);

// EFI_SUCCESS when every directory above Path's last element opens (a bare map name such as fs0: aside),
// else the first failure.
EFI_STATUS Level2CheckParentPath(IN CONST CHAR16 *Path);
// Whether Text begins with Prefix, compared through the collation without regard to case.
BOOLEAN Level2StartsWithNoCase(IN CONST CHAR16 *Text, IN CONST CHAR16 *Prefix);
// Whether Inner is Outer itself or lies below it (Outer followed by '\'), without regard to case.
BOOLEAN Level2IsSameOrBelow(IN CONST CHAR16 *Inner, IN CONST CHAR16 *Outer);

// The answer to the overwrite question for one existing target: a remembered All or Cancel, else the one asked
// for (ShellAnswerNone when the question failed); All and Cancel are remembered in *Remembered.
SHELL_PROMPT_ANSWER Level2OverwriteAnswer(IN OUT SHELL_PROMPT_ANSWER *Remembered);

// One level of a copy: every entry of FileList (its "." and ".." aside) to the directory or file DestDir.
// TopLevel prints "- [ok]" once everything was copied. *Answer is the calling level's answer.
SHELL_STATUS CpCopyList(IN EFI_SHELL_FILE_INFO *FileList, IN CONST CHAR16 *DestDir, IN BOOLEAN Quiet,
                        IN BOOLEAN Recursive, IN BOOLEAN TopLevel, IN SHELL_PROMPT_ANSWER Answer,
                        IN CONST CHAR16 *CommandName);

// For a command of the form "src [src...] [dst]": the number of positional values and the current directory
// (NULL when there is none); SHELL_INVALID_PARAMETER, reported, without any value, or with a single value (to go
// into the current directory) and no current directory.
SHELL_STATUS Level2SourcesAndDestination(IN CONST CHAR16 *Command, IN CONST SHELL_ARG_PACKAGE *Package,
                                         OUT UINTN *Values, OUT CONST CHAR16 **Current);
