// Scans that honour '^' escapes and double quotes the way the whole shell reads a command line.
#pragma once

#include <Uefi.h>

// The first occurrence of Pattern in Text that no '^' directly precedes, or NULL. A match at Text itself
// counts whatever stands before Text.
CONST CHAR16 *ShellStrStrUnescaped(IN CONST CHAR16 *Text, IN CONST CHAR16 *Pattern);
// How many places in Text hold Pattern with no '^' directly before them (overlapping ones each count), and
// in *Length the length of Text: what a replacement of every one needs.
UINTN ShellCountUnescaped(IN CONST CHAR16 *Text, IN CONST CHAR16 *Pattern, OUT UINTN *Length);
// TRUE when Text holds a '|' that is neither escaped nor between an opening and a closing double quote; a
// quote without a partner leaves what follows it unquoted.
BOOLEAN ShellContainsPipe(IN CONST CHAR16 *Text);
// That '|' itself, or NULL.
CONST CHAR16 *ShellFindPipe(IN CONST CHAR16 *Text);
