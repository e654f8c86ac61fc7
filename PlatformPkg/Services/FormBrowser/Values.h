// Question values: where each lives (its storage's edited block, or the browser's own record for a question
// without storage) and how conditions over them are evaluated.
#pragma once

#include "FormSet.h"

namespace Browser {

// Reads the question's current value into Value (a number, BOOLEAN, date or time in Value.Value; a text or
// list in a pool Buffer the caller frees). FALSE when the question has no value.
bool ReadValue(FormSet &Set, const Statement &Item, HII_QUESTION_VALUE *Value);
// Writes Value into the question's storage (or record); FALSE when it does not fit the question.
bool WriteValue(FormSet &Set, Statement &Item, const HII_QUESTION_VALUE &Value);
// The question's value as a number (texts and lists: none), for expressions.
bool NumberOf(FormSet &Set, EFI_QUESTION_ID QuestionId, UINT64 *Number);

// Evaluates the expression at Offset; FALSE when it is malformed or uses what this browser does not offer,
// which leaves the condition unapplied.
bool Evaluate(FormSet &Set, UINT32 Offset, bool *Result);
// Whether the statement or option governed by When is suppressed (or disabled) or greyed out.
bool IsHidden(FormSet &Set, const Conditions &When);
bool IsGrayedOut(FormSet &Set, const Conditions &When);

// Applies the defaults of DefaultId to every question of the form set (FormIndex kNone) or of one form, and of
// every storage (StorageIndex kNone) or of one. TRUE when any value changed.
bool ApplyDefaults(FormSet &Set, EFI_DEFAULT_ID DefaultId, UINT32 FormIndex, UINT32 StorageIndex = kNone);

}  // namespace Browser
