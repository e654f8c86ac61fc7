// Choosing the string package of a list for a requested language.
#pragma once

#include "HiiInstance.h"

namespace Hii {

enum class LanguageMatch {
  Exact,        // the package's primary language, ignoring case
  BestOrPrefix  // exact, else the first package whose primary language the request begins
};

StringPackage *FindStringPackage(PackageListRecord &List, const CHAR8 *Language, LanguageMatch Match);

// The package GetString reads: the requested language, else the platform language (PlatformLang).
StringPackage *FindStringPackageForReading(HiiInstance &Hii, PackageListRecord &List, const CHAR8 *Language);

}  // namespace Hii
