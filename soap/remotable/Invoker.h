// TInvoker: what a call table forwards each interface method to (the proxy).
#pragma once

#include "soap/remotable/InvokeValue.h"

#include <span>

namespace soap {

class TInvoker {
public:
    virtual ~TInvoker() = default;
    // Performs the operation at `methodIndex` (method-table position) with
    // `args` in parameter order; `result` holds the initial value on entry and
    // the operation's result on return. Raises the first failure unchanged.
    virtual void Invoke(int methodIndex, std::span<const TArgValue> args, TResultValue& result) = 0;
};

} // namespace soap
