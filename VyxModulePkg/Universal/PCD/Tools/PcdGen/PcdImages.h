// Lays a description's tokens out as the two databases and their SKU delta records.
#pragma once

#include "PcdDescription.h"

namespace pcdgen {

struct TokenNumber {
  std::string Space;
  std::string Name;
  uint32_t Number;  // global token number
  std::optional<uint32_t> ExNumber;
};

struct Images {
  std::vector<uint8_t> PeiDatabase;  // the earlier phase's database as it hands it over, its SKU applied
  std::vector<uint8_t> PeiImage;     // the same as built, followed by its SKU delta records
  std::vector<uint8_t> DxeImage;     // the driver's raw section: its database as built and its records
  std::vector<TokenNumber> Numbers;
};

// Throws DescriptionError when the tokens do not fit the format.
Images BuildImages(const Description &Tokens);

// A C++ header of constants naming every token's number, for the code that tests the service.
std::string TokenNumberHeader(const Images &Built);

}  // namespace pcdgen
