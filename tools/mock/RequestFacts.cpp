#include "tools/mock/RequestFacts.h"

#include "tools/cli/MessageJson.h"

namespace tools {

const std::string& TRequestFacts::JobJson() const
{
    if (!FJobJson)
        FJobJson = WriteMessageJson(Job.get());
    return *FJobJson;
}

const TJsonValue& TRequestFacts::JobTree() const
{
    if (!FJobTree)
        FJobTree = ReadJsonValue(JobJson());
    return *FJobTree;
}

} // namespace tools
