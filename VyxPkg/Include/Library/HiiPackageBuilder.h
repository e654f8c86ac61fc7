// Compile-time builders of HII packages: string packages from one table per language, form packages
// from IFR written as calls, and package lists around them. Every result is constant data.
#pragma once

#include "Library/HiiPackageBuilder/FormPackage.h"
#include "Library/HiiPackageBuilder/PackageList.h"
#include "Library/HiiPackageBuilder/StringPackage.h"
