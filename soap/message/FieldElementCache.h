// TFieldElementCache: the field element names of the classes a reader meets
// (RemClassRegistry::FieldElementNames), each with the parsed name last
// found to bear it. A parser hands the same name over as the same address
// (a node's shared name, a dictionary entry), so a name met again is known
// by its address and its text is compared once. Kept from one message to
// the next, it asks the registry for a class's names once, not once a
// message (taking the registry's lock each time), and forgets them all
// when a registration has changed one (Refresh).
#pragma once

#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/TypeInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace soap {

template <class Name>
class TFieldElementCache {
public:
    class TFields {
    public:
        explicit TFields(const TTypeInfo& type)
            : FNames(RemClassRegistry().FieldElementNames(type)), FSeen(type.Fields.size())
        {
        }

        // Whether field `field` is named `name`; `text` gives the name's
        // text when its address alone does not tell.
        template <class Text>
        bool Named(std::size_t field, Name name, Text text)
        {
            if (FSeen[field] == name)
                return true;
            if (std::string_view(text(name)) != (*FNames)[field])
                return false;
            FSeen[field] = name;
            return true;
        }

    private:
        std::shared_ptr<const std::vector<std::string>> FNames;
        std::vector<Name> FSeen;
    };

    // Forgets every class's names when a registration has changed the
    // registry's since they were taken. Call before a message is read.
    void Refresh()
    {
        const std::uint64_t now = RemClassRegistry().FieldElementNamesGeneration();
        if (now == FGeneration)
            return;
        FTypes.clear();
        FLast = {nullptr, nullptr};
        FGeneration = now;
    }

    // The fields of `type`, made on first use.
    TFields& Of(const TTypeInfo& type)
    {
        // The items of an array are mostly of one type.
        if (FLast.first == &type)
            return *FLast.second;
        auto found = FTypes.find(&type);
        if (found == FTypes.end())
            found = FTypes.emplace(&type, TFields(type)).first;
        FLast = {&type, &found->second};
        return found->second;
    }

private:
    std::unordered_map<const TTypeInfo*, TFields> FTypes;
    std::pair<const TTypeInfo*, TFields*> FLast{nullptr, nullptr};
    std::uint64_t FGeneration = 0;
};

} // namespace soap
