/*
 * Writes a remotable object as text by walking its type information at run time. DumpValue picks
 * an accessor by the kind of each field and calls itself for nested objects and array slots, so
 * one function covers the whole tree.
 */
#include "tests/support/ValueDump.h"

#include "soap/remotable/FieldInfo.h"
#include "soap/remotable/RemotableArray.h"
#include "soap/remotable/RemotableXS.h"

namespace {

std::string Quoted(const std::string& s) { return '"' + s + '"'; }

} // namespace

std::string DumpValue(const soap::TRemotable* o)
{
    using soap::TTypeKind;
    if (!o)
        return "null";
    const soap::TTypeInfo& t = o->Type();
    // A scalar ends the recursion as quoted text, without type name or braces.
    if (t.Kind == TTypeKind::Scalar)
        return Quoted(static_cast<const soap::TRemotableXS*>(o)->NativeToXS());
    std::string s = t.Name + "{";
    for (std::size_t i = 0; i < t.Fields.size(); ++i) {
        const soap::TFieldInfo& f = t.Fields[i];
        s += (i ? " " : "") + std::string(f.Name) + "=";
        switch (f.Type->Kind) {
        case TTypeKind::String: s += Quoted(soap::TextField(f, *o)); break;
        case TTypeKind::Integer: s += std::to_string(soap::IntegerField(f, *o)); break;
        case TTypeKind::Boolean: s += soap::BooleanField(f, *o) ? "true" : "false"; break;
        case TTypeKind::Scalar:
        case TTypeKind::Class: s += DumpValue(soap::ObjectField(f, *o).Get()); break;
        case TTypeKind::Array: {
            const soap::TRemotableArray& a = soap::ArrayField(f, *o);
            s += "[";
            // Slots go through DumpValue too, so a null slot is written as null, as in ["a",null].
            for (std::size_t k = 0; k < a.Length(); ++k)
                s += (k ? "," : "") + DumpValue(a.Slot(k));
            s += "]";
            break;
        }
        }
    }
    return s + "}";
}
