#include "tools/cli/OutputFiles.h"

#include "soap/base/Exceptions.h"
#include "soap/base/PrintableText.h"

#include <cstring>

namespace tools {

namespace {

std::string CannotWrite(const std::string& what, const std::string& path, const std::string& reason)
{
    return "cannot write " + what + " \"" + soap::PrintableText(path) + "\": " + reason;
}

} // namespace

std::ostream& TOutputFiles::Open(const std::string& path, std::string what)
{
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
