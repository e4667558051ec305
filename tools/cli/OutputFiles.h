// The files a command writes besides its output (a trace, a load report).
// They stay open until the command line ends and are checked then, as the
// output is: a file that did not get all that was written to it (a full
// disk) makes the command fail, naming the file.
#pragma once

#include "soap/base/LocalFile.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

class TOutputFiles {
public:
    // `path` opened for writing (soap::OpenOutputFile); `what` names it in
    // the messages ("the trace file"). Throws soap::Exception "cannot write
    // WHAT "FILE": REASON" when it cannot be opened, or when it is a regular
    // file opened already (REASON: "it is the trace file already").
    std::ostream& Open(const std::string& path, std::string what);

    // Writes what the files hold. "" when each got all that was written to
    // it; else, for the first that did not, "cannot write WHAT "FILE":
    // REASON" (the path escaped for printing).
    std::string Unwritten();

private:
    struct TOpened {
        std::string Path;
        std::string What;
        std::unique_ptr<soap::TOutputFile> File;
    };
    std::vector<TOpened> FFiles;
};

} // namespace tools
