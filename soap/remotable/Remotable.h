// TRemotable, the base of every message class and scalar object. A remotable
// object owns what its fields and array slots refer to; it is neither copied
// nor shared.
#pragma once

#include "soap/remotable/TypeInfo.h"

namespace soap {

class TRemotable {
public:
    TRemotable() = default;
    TRemotable(const TRemotable&) = delete;
    TRemotable& operator=(const TRemotable&) = delete;
    // Reports the destruction to the destroy hook, when one is set.
    virtual ~TRemotable();
    // The object's run-time type description.
    virtual const TTypeInfo& Type() const = 0;
};

// Called with every remotable object at the end of its destruction, after it
// has destroyed what it owns. Null (the default) calls nothing. Used by tests
// to observe destruction order; not thread-safe to change while objects die.
using TDestroyHook = void (*)(const TRemotable*);
void SetDestroyHook(TDestroyHook hook);

// Destroys what `object` owns, in the order of its field table: every array
// (slots first to last), then every single object field. Called by the
// destructor of each message class.
void ReleaseOwned(TRemotable& object, const TTypeInfo& type);

} // namespace soap
