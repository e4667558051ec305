// A request tree with every field filled, for tests and benchmarks.
#pragma once

#include "binding/ImpExpInterface.h"

#include <memory>

namespace ITorvexa1::test {

// An ImpExpInterface whose every text, number, flag, decimal, date-time and
// object field is set and whose every array holds objects: `invoices`
// invoices of `lines` invoice lines each, two objects in each other array
// (one in permissionInformation and registrationInfo). Values depend only on
// the positions (date-times are UTC), so equal arguments give equal trees.
// Texts include non-ASCII letters and the characters & < > ' ".
std::unique_ptr<ImpExpInterface> MakeFullJob(int invoices, int lines);

} // namespace ITorvexa1::test
