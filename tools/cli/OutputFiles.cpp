#include "tools/cli/OutputFiles.h"

#include "soap/base/Exceptions.h"
#include "soap/base/PrintableText.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace tools {

namespace {

std::string CannotWrite(const std::string& what, const std::string& path, const std::string& reason)
{
    return "cannot write " + what + " \"" + soap::PrintableText(path) + "\": " + reason;
}

} // namespace

std::ostream& TOutputFiles::Open(const std::string& path, std::string what)
{
    // Two of them in one file would write over each other.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored))
        for (const TOpened& opened : FFiles)
            if (std::filesystem::equivalent(path, opened.Path, ignored))
                throw soap::Exception(CannotWrite(what, path, "it is " + opened.What + " already"));
    try {
        FFiles.push_back({path, what, soap::OpenOutputFile(path)});
    } catch (const soap::Exception& e) {
        throw soap::Exception(CannotWrite(what, path, e.Message()));
    }
    return *FFiles.back().File;
}

std::string TOutputFiles::Unwritten()
{
    std::string first;
    for (TOpened& opened : FFiles)
        if (const int error = opened.File->Finish(); error != 0 && first.empty())
            first = CannotWrite(opened.What, opened.Path, std::strerror(error));
    return first;
}

} // namespace tools
