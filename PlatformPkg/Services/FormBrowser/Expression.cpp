// Conditions over question values: the stack machine for the expression op-codes forms use.
#include "Values.h"

namespace Browser {
namespace {

constexpr UINTN kStackDepth = 16;

// Joins two bytes, low one first, so the operand needs no alignment: 0x34, 0x12 gives 0x1234.
UINT16 Read16(const UINT8 *At) {
  return UINT16(At[0] | At[1] << 8);
}

// Operands of one evaluation. A push onto a full stack or a pop from an empty one returns false,
// which makes Evaluate give up instead of going out of bounds.
class Stack {
 public:
  bool Push(UINT64 Value) {
    if (mDepth == kStackDepth) {
      return false;
    }
    mItems[mDepth++] = Value;
    return true;
  }
  bool Pop(UINT64 *Value) {
    if (mDepth == 0) {
      return false;
    }
    *Value = mItems[--mDepth];
    return true;
  }
  UINTN Depth() const { return mDepth; }

 private:
  UINT64 mItems[kStackDepth] = {};
  UINTN mDepth = 0;
};

// Works on unsigned 64-bit values, so sums and products wrap and 0 - 1 gives all ones, which
// compares greater than any other value. False means a zero divisor or an op-code not handled
// here.
bool Binary(UINT8 Op, UINT64 Left, UINT64 Right, UINT64 *Result) {
  switch (Op) {
    case EFI_IFR_AND_OP:
      *Result = Left != 0 && Right != 0;
      return true;
    case EFI_IFR_OR_OP:
      *Result = Left != 0 || Right != 0;
      return true;
    case EFI_IFR_EQUAL_OP:
      *Result = Left == Right;
      return true;
    case EFI_IFR_NOT_EQUAL_OP:
      *Result = Left != Right;
      return true;
    case EFI_IFR_GREATER_THAN_OP:
      *Result = Left > Right;
      return true;
    case EFI_IFR_GREATER_EQUAL_OP:
      *Result = Left >= Right;
      return true;
    case EFI_IFR_LESS_THAN_OP:
      *Result = Left < Right;
      return true;
    case EFI_IFR_LESS_EQUAL_OP:
      *Result = Left <= Right;
      return true;
    case EFI_IFR_BITWISE_AND_OP:
      *Result = Left & Right;
      return true;
    case EFI_IFR_BITWISE_OR_OP:
      *Result = Left | Right;
      return true;
    // C++ leaves a shift by 64 or more undefined for this type, so such counts give 0.
    case EFI_IFR_SHIFT_LEFT_OP:
      *Result = Right >= 64 ? 0 : Left << Right;
      return true;
    case EFI_IFR_SHIFT_RIGHT_OP:
      *Result = Right >= 64 ? 0 : Left >> Right;
      return true;
    case EFI_IFR_ADD_OP:
      *Result = Left + Right;
      return true;
    case EFI_IFR_SUBTRACT_OP:
      *Result = Left - Right;
      return true;
    case EFI_IFR_MULTIPLY_OP:
      *Result = Left * Right;
      return true;
    case EFI_IFR_DIVIDE_OP:
    case EFI_IFR_MODULO_OP:
      if (Right == 0) {
        return false;
      }
      *Result = Op == EFI_IFR_DIVIDE_OP ? Left / Right : Left % Right;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Runs the op-codes from Offset on, each pushing a value or replacing its operands with a result.
// False means no answer could be computed, and Result is then untouched; it does not mean the
// condition is false.
bool Evaluate(FormSet &Set, UINT32 Offset, bool *Result) {
  Stack Values;
  // Comparing the bytes left, rather than adding to Offset, cannot overflow; two bytes are needed
  // to read an op-code's header.
  while (Offset < Set.IfrSize && Set.IfrSize - Offset >= 2) {
    const UINT8 *Op = Set.Ifr + Offset;
    // The low seven bits hold the length; the top bit is the scope flag. A length below 2 is
    // refused, as 0 would keep the loop on the same op-code forever.
    const UINTN Length = Op[1] & 0x7F;
    if (Length < 2 || Length > Set.IfrSize - Offset) {
      return false;
    }
    UINT64 Left = 0;
    UINT64 Right = 0;
    UINT64 Number = 0;
    bool Pushed = true;
    switch (Op[0]) {
      case EFI_IFR_TRUE_OP:
      case EFI_IFR_ONE_OP:
        Pushed = Values.Push(1);
        break;
      case EFI_IFR_FALSE_OP:
      case EFI_IFR_ZERO_OP:
        Pushed = Values.Push(0);
        break;
      case EFI_IFR_ONES_OP:
        Pushed = Values.Push(~UINT64(0));
        break;
      case EFI_IFR_UINT8_OP:
        Pushed = Values.Push(Op[2]);
        break;
      case EFI_IFR_UINT16_OP:
        Pushed = Values.Push(Read16(Op + 2));
        break;
      case EFI_IFR_UINT32_OP:
      case EFI_IFR_UINT64_OP:
        // Number starts at 0, so the four-byte copy leaves the upper half clear.
        Copy(&Number, Op + 2, Op[0] == EFI_IFR_UINT32_OP ? 4 : 8);
        Pushed = Values.Push(Number);
        break;
      // A question whose number cannot be had fails the whole evaluation instead of counting as 0.
      case EFI_IFR_QUESTION_REF1_OP:
        Pushed = NumberOf(Set, Read16(Op + 2), &Number) && Values.Push(Number);
        break;
      case EFI_IFR_EQ_ID_VAL_OP:
        Pushed = NumberOf(Set, Read16(Op + 2), &Number) && Values.Push(Number == Read16(Op + 4));
        break;
      case EFI_IFR_EQ_ID_ID_OP:
        Pushed =
            NumberOf(Set, Read16(Op + 2), &Left) && NumberOf(Set, Read16(Op + 4), &Right) && Values.Push(Left == Right);
        break;
      // The number of values is at offset 4 and the values follow from offset 6, two bytes each; a
      // count of 0 pushes false.
      case EFI_IFR_EQ_ID_VAL_LIST_OP: {
        bool Found = false;
        Pushed = NumberOf(Set, Read16(Op + 2), &Number);
        for (UINTN Index = 0; Pushed && Index < Read16(Op + 4); ++Index) {
          Found = Found || Number == Read16(Op + 6 + 2 * Index);
        }
        Pushed = Pushed && Values.Push(Found);
        break;
      }
      case EFI_IFR_NOT_OP:
        Pushed = Values.Pop(&Number) && Values.Push(Number == 0);
        break;
      case EFI_IFR_BITWISE_NOT_OP:
        Pushed = Values.Pop(&Number) && Values.Push(~Number);
        break;
      case EFI_IFR_AND_OP:
      case EFI_IFR_OR_OP:
      case EFI_IFR_EQUAL_OP:
      case EFI_IFR_NOT_EQUAL_OP:
      case EFI_IFR_GREATER_THAN_OP:
      case EFI_IFR_GREATER_EQUAL_OP:
      case EFI_IFR_LESS_THAN_OP:
      case EFI_IFR_LESS_EQUAL_OP:
      case EFI_IFR_BITWISE_AND_OP:
      case EFI_IFR_BITWISE_OR_OP:
      case EFI_IFR_SHIFT_LEFT_OP:
      case EFI_IFR_SHIFT_RIGHT_OP:
      case EFI_IFR_ADD_OP:
      case EFI_IFR_SUBTRACT_OP:
      case EFI_IFR_MULTIPLY_OP:
      case EFI_IFR_DIVIDE_OP:
      case EFI_IFR_MODULO_OP:
        // The right operand was pushed last and comes off first: pushing 10, then 3, then
        // subtracting gives 7.
        Pushed = Values.Pop(&Right) && Values.Pop(&Left) && Binary(Op[0], Left, Right, &Number) && Values.Push(Number);
        break;
      default:
        // The expression ends where its statements begin.
        if (Values.Depth() != 1) {
          return false;
        }
        Values.Pop(&Number);
        *Result = Number != 0;
        return true;
    }
    if (!Pushed) {
      return false;
    }
    Offset += UINT32(Length);
  }
  // The data ended before any op-code closed the expression, so even a finished value on the stack
  // is not used.
  return false;
}

// One condition that holds is enough, whatever its kind except GrayOut. A condition that cannot be
// evaluated counts as not holding, so it hides nothing.
bool IsHidden(FormSet &Set, const Conditions &When) {
  for (UINTN Index = 0; Index < When.Count; ++Index) {
    bool Holds = false;
    if (When.Items[Index].Kind != ConditionKind::GrayOut && Evaluate(Set, When.Items[Index].Expression, &Holds) &&
        Holds) {
      return true;
    }
  }
  return false;
}

// The counterpart of IsHidden for GrayOut conditions alone; here too a failed evaluation has no
// effect, and an empty list gives false.
bool IsGrayedOut(FormSet &Set, const Conditions &When) {
  for (UINTN Index = 0; Index < When.Count; ++Index) {
    bool Holds = false;
    if (When.Items[Index].Kind == ConditionKind::GrayOut && Evaluate(Set, When.Items[Index].Expression, &Holds) &&
        Holds) {
      return true;
    }
  }
  return false;
}

}  // namespace Browser
