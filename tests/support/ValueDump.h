// A result object written out whole on one line, for comparing results:
// class{field=value ...}, texts and scalars in double quotes, arrays as
// [slot,...], no object as null.
#pragma once

#include "soap/remotable/Remotable.h"

#include <string>

std::string DumpValue(const soap::TRemotable* object);
