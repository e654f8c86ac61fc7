// Help texts: man pages of the built-in and dynamic commands and of .man files, and the sections of them
// that a caller asks for.
//
// A page starts with a title line (".TH", blanks, the command's name, a blank, anything); a line starting
// with ".SH" starts a section named by the rest of the line; lines starting with '#' are ignored; the next
// ".TH" line ends the page. Sections is NULL (all of them) or names joined with ','.
#pragma once

#include <Uefi.h>
#include <Protocol/Shell.h>

// EFI_SUCCESS leaves the position after the title line of Command's page (Command's part after its last '/',
// ':' or '\', letters compared in either case); the first title line decides.
EFI_STATUS ManFindTitle(IN SHELL_FILE_HANDLE Handle, IN CONST CHAR16 *Command, IN OUT BOOLEAN *Ascii);
// Appends the lines of the chosen sections up to the page's end, each with "\r\n"; EFI_NOT_FOUND when none.
EFI_STATUS ManCopySections(IN SHELL_FILE_HANDLE Handle, IN CONST CHAR16 *Sections OPTIONAL, IN OUT CHAR16 **HelpText,
                           IN OUT UINTN *HelpSize, IN BOOLEAN Ascii);
// The chosen sections of Command's page held in Page (a page is found as in a file).
EFI_STATUS ManSectionsFromText(IN CONST CHAR16 *Page, IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL,
                               OUT CHAR16 **HelpText);
// The same from the strings of the image beside ManFileName (".man" changed or ".efi" added), found as in the
// current directory or along path; the image is loaded, its package list borrowed, and both are put away.
EFI_STATUS ManSectionsFromImage(IN CONST CHAR16 *ManFileName, IN CONST CHAR16 *Command,
                                IN CONST CHAR16 *Sections OPTIONAL, OUT CHAR16 **HelpText);
// The chosen sections of Command's page in pool: from a registered command's help string, a dynamic
// command's help, the man file ManFileName (".man" added when missing) as given, in the current directory,
// along path or on the shell's own device, or at last the strings of the image of that name.
EFI_STATUS FindHelpText(IN CONST CHAR16 *ManFileName, IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL,
                        OUT CHAR16 **HelpText);
// GetHelpText of the shell protocol: a registered command's man-file name, else Command (without ".efi").
EFI_STATUS EFIAPI ShellGetHelpText(IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL, OUT CHAR16 **HelpText);
