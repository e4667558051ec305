// IInvokable and the metadata of an invokable interface: its identifier, its
// operations in method-table order with parameter names, passing modes and
// types, from which the proxy and the converter work generically.
#pragma once

#include "soap/remotable/TypeInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace soap {

class TInvoker;

// Base of every invokable interface.
class IInvokable {
public:
    virtual ~IInvokable() = default;
};

enum class TParamMode {
    Const, // by reference, read-only: the call neither changes nor takes over the value
    Value,
    Var,
    Out, // out-only: not written into the request
};

struct TIntfParamEntry {
    std::string Name;
    TParamMode Mode;
    const TTypeInfo* Type;
};

struct TIntfMethEntry {
    std::string Name;                     // the operation's own name
    int Pos;                              // position in the method table, from 0: its index in Methods
    std::vector<TIntfParamEntry> Params;  // in declaration order
    const TTypeInfo* ResultType;          // nullptr for an operation without result
};

struct TIntfMetaData {
    std::string Name;  // "ITorvexa"
    std::string IID;   // "{C021297A-2F54-3574-87CE-46DC7D31B45F}"
    std::vector<TIntfMethEntry> Methods; // method-table order
    // Builds the call table of a proxy: an object implementing the interface
    // whose methods forward to `invoker` by method position. Null when the
    // interface has no call table (a cast to it then fails).
    std::unique_ptr<IInvokable> (*MakeCallTable)(TInvoker& invoker) = nullptr;
};

// `intf`, checked for the one rule of positions: every method's Pos is its
// index in Methods. Raises std::logic_error naming the interface and the first
// method that breaks it (metadata is built once, so this is a program error).
TIntfMetaData CheckedMetaData(TIntfMetaData intf);

// The method at position `pos` of `intf`; nullptr when there is none.
const TIntfMethEntry* MethodAt(const TIntfMetaData& intf, int pos) noexcept;

} // namespace soap
