/*
 * Joins a fixed path onto the given service address by plain concatenation.
 */
#include "client/ServiceEndpoint.h"

namespace client {

namespace {

constexpr char EndpointPath[] = "/soap/ITorvexa";

} // namespace

std::string ServiceEndpoint(const std::string& address) { return address + EndpointPath; }

} // namespace client
