// libFuzzer target: any bytes as a job file (ImpExpInterface) and as a
// printed answer (ImpExpInterface_Res). What reads must write JSON that
// reads back to the same object, written the same; a text that does not read
// must be refused with EJobFileError. Anything else (another exception, a
// crash, a leak, a sanitizer report) is a finding.
#include "binding/ImpExpInterface.h"
#include "binding/ImpExpInterface_Res.h"
#include "binding/Registrations.h"
#include "tools/cli/MessageJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

void ReadWriteRead(std::string_view json, const soap::TTypeInfo& type)
{
    std::unique_ptr<soap::TRemotable> object;
    try {
        object = tools::ReadMessageJson(json, type);
    } catch (const tools::EJobFileError&) {
        return;
    }
    const std::string written = tools::WriteMessageJson(object.get());
    std::string again;
    try {
        again = tools::WriteMessageJson(tools::ReadMessageJson(written, type).get());
    } catch (const tools::EJobFileError& e) {
        std::fprintf(stderr, "written:\n%s\ndoes not read back: %s\n", written.c_str(), e.Message().c_str());
        std::abort();
    }
    if (again != written) {
        std::fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n", written.c_str(), again.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        ITorvexa1::InitITorvexa1();
        return true;
    }();
    (void)registered;

    const std::string_view json(reinterpret_cast<const char*>(data), size);
    ReadWriteRead(json, ITorvexa1::ImpExpInterface::StaticType());
    ReadWriteRead(json, ITorvexa1::ImpExpInterface_Res::StaticType());
    return 0;
}
