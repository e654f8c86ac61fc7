// The parts of a form's screen around its entries: the layout, the title and footer boxes, the help column and
// the key-help bar with the browser's hot keys.
#pragma once

#include "Engine.h"

// EFI_INVALID_PARAMETER for a screen area the console cannot hold or too small for a form.
EFI_STATUS ComputeLayout(FORM_DISPLAY_FORM_DATA *Form, FormLayout *Layout);
// A front page: its form set (or a class op-code of the form set or the form) names the front page.
bool IsFrontPage(FORM_DISPLAY_FORM_DATA *Form);
VOID DrawFrame(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout);
// The keys that apply to the highlighted statement, unselected or being edited; the browser's hot keys show
// only while nothing is edited.
VOID DrawKeyHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement,
                 bool Selected);
// Draws page Page of the statement's help (the last when there are fewer); the number of pages.
UINTN DrawHelp(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, FORM_DISPLAY_STATEMENT *Statement, UINTN Page);
// What the help column and the key-help bar show for a statement: equal keys need no repainting.
UINTN HelpKey(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement);
UINTN KeyHelpKey(FORM_DISPLAY_STATEMENT *Statement);
