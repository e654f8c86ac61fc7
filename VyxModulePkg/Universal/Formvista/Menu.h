// The entries of one RunForm call: which can be highlighted, how many rows each takes, and their painting.
#pragma once

#include "Engine.h"

inline constexpr UINTN kMaxEntries = 1024;

struct Menu {
  FORM_DISPLAY_STATEMENT *Entries[kMaxEntries];
  UINT8 Lines[kMaxEntries];  // the rows each entry takes
  UINTN Count;
};

FORM_DISPLAY_STATEMENT *StatementOfLink(EFI_LIST_ENTRY *Link);
bool IsSelectable(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement);
// Measures every entry: its prompt broken into lines of its column, an ordered list's elements one a row.
VOID MeasureEntries(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, Menu &Items);
// The last entry that fits on the screen from Top.
UINTN LastVisible(Menu &Items, UINTN Top, const FormLayout &Layout);
// The first row of entry Index when Top is the first entry shown.
UINTN RowOf(Menu &Items, UINTN Top, UINTN Index, const FormLayout &Layout);
// Paints an entry's rows across the menu: prompt, value (a date or time with its Field marked) and margins.
VOID DrawEntry(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, Menu &Items, UINTN Index, UINTN Row,
               bool Highlighted, UINTN Field);
// Paints every menu row, the arrow rows above and below included.
VOID DrawMenu(FORM_DISPLAY_FORM_DATA *Form, const FormLayout &Layout, Menu &Items, UINTN Top, UINTN Highlight,
              UINTN Field);
