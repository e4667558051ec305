// The registrations of the ITorvexa binding in the process-wide registries.
#pragma once

namespace ITorvexa1 {

// Registers ITorvexa (namespace, SOAP action template) and every message
// type, array type and external element name, in that order. Runs once per
// process; later calls do nothing. Call it before any proxy is made.
void InitITorvexa1();

} // namespace ITorvexa1
