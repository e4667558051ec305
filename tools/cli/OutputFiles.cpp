#include "tools/cli/OutputFiles.h"

#include "soap/base/PrintableText.h"

#include <cstring>

namespace tools {

std::ostream& TOutputFiles::Open(const std::string& path, std::string what)
{
    FFiles.push_back({path, std::move(what), soap::OpenOutputFile(path)});
    return *FFiles.back().File;
}

std::string TOutputFiles::Unwritten()
{
    std::string first;
    for (TOpened& opened : FFiles)
        if (const int error = opened.File->Finish(); error != 0 && first.empty())
            first = "cannot write " + opened.What + " \"" + soap::PrintableText(opened.Path) + "\": " + std::strerror(error);
    return first;
}

} // namespace tools
