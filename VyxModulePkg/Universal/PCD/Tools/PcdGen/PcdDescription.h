// The readable description of a platform's configuration tokens, from which pcdgen builds the earlier
// phase's database and the driver's own.
//
//   names                                   carry the name table
//   guid <Name> <XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX>
//   sku <Id> [base=<Id>]                    a SKU (base: the BaseSkuId its delta records carry)
//   pei-sku <Id>                            the SKU the earlier phase has put in force
//   token <pei|dxe> <Space>.<Name> <Type> <Value> [ex=<N>] [string] [hii=<Variable>:<Guid>:<Offset>]
//         [attr=<N>] [lock] [sku<Id>=<Value>]...
//
// Types: uint8 uint16 uint32 uint64 bool ptr:<MaxSize>. Values: numbers (decimal or 0x hex), true/false,
// "ASCII" and u"UCS-2" texts (terminator included) and {01 02 ...} hex bytes for pointer tokens.
// '#' starts a comment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pcdgen {

struct DescriptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class TokenType { Uint8, Uint16, Uint32, Uint64, Bool, Pointer };

// Bytes of a scalar type's value (a boolean takes one); 0 for a pointer, whose size is its own.
size_t ScalarWidth(TokenType Type);

struct NamedGuid {
  std::string Name;
  std::array<uint8_t, 16> Bytes;
};

struct TokenVariable {
  std::u16string Name;
  std::string Guid;
  uint16_t Offset = 0;
};

struct Token {
  bool Pei = false;
  std::string Space;
  std::string Name;
  TokenType Type = TokenType::Uint8;
  uint16_t MaxSize = 0;  // pointer tokens
  std::vector<uint8_t> Value;
  std::optional<uint32_t> ExNumber;
  bool InStringTable = false;
  std::optional<TokenVariable> Variable;
  uint32_t Attributes = 0;
  bool Lock = false;
  std::map<uint64_t, std::vector<uint8_t>> SkuValues;
};

struct Sku {
  uint64_t Id = 0;
  uint64_t BaseId = 0;
};

struct Description {
  bool Names = false;
  std::vector<NamedGuid> Guids;
  std::vector<Sku> Skus;
  uint64_t PeiSku = 0;
  std::vector<Token> Tokens;
};

// Throws DescriptionError naming the line and the fault.
Description ParseDescription(const std::string &Text);

}  // namespace pcdgen
