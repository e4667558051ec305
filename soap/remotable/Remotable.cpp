/*
 * Reports destroyed objects to a replaceable hook and releases an object's owned fields through
 * its field table.
 */
#include "soap/remotable/Remotable.h"

#include "soap/remotable/FieldInfo.h"

#include <atomic>

namespace soap {

namespace {
std::atomic<TDestroyHook> destroyHook{nullptr};
}

TRemotable::~TRemotable()
{
    if (TDestroyHook hook = destroyHook.load(std::memory_order_relaxed))
        hook(this);
}

void SetDestroyHook(TDestroyHook hook) { destroyHook.store(hook, std::memory_order_relaxed); }

// Must run in the derived class's destructor: by the time ~TRemotable runs, the fields it reaches
// are gone.
void ReleaseOwned(TRemotable& object, const TTypeInfo& type)
{
    for (const TFieldInfo& f : type.Fields)
        if (f.Type->Kind == TTypeKind::Array)
            ArrayField(f, object).Clear();
    for (const TFieldInfo& f : type.Fields)
        if (f.Type->Kind == TTypeKind::Class || f.Type->Kind == TTypeKind::Scalar)
            ObjectField(f, object).Release();
}

} // namespace soap
