/*
 * Builds a WSDL document as one string from an interface's method table and the type and interface
 * registries. A first pass over all parameters and results collects the reachable types and
 * assigns namespace prefixes; only then is text written, from the schemas through messages, port
 * type and binding to the service. The sections refer to each other by name, so each operation's
 * external name and the binding name must be formed the same way wherever they appear. An
 * unregistered type raises an exception in the first pass, before any output exists.
 */
#include "soap/wsdl/WSDLWriter.h"

#include "soap/remotable/RemotableTexts.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/FieldInfo.h"
#include "soap/base/Format.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/base/Namespaces.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/base/XmlEscape.h"

#include <map>
#include <vector>

namespace soap {

namespace {

// Starts with a space so that calls can be chained straight after an element name. The value is
// escaped here and must be passed raw; the name is written as it is.
std::string Attr(std::string_view name, std::string_view value)
{
    std::string out = " ";
    out += name;
    out += "=\"";
    AppendEscapedAttribute(out, value);
    out += '"';
    return out;
}

// Holds the state of one document: Collect fills FTypes and FPrefixes, and QName and WriteType
// read them. The interface is kept by reference and must outlive the writer.
class TWSDLWriter {
public:
    explicit TWSDLWriter(const TIntfMetaData& intf) : FIntf(intf) {}

    std::string Write(std::string_view serviceName, std::string_view portName, std::string_view address)
    {
        // Has to come before any output, because the root start tag already declares every
        // collected prefix and QName looks prefixes up.
        for (const TIntfMethEntry& method : FIntf.Methods) {
            for (const TIntfParamEntry& param : method.Params)
                Collect(*param.Type);
            // A method without a result has a null ResultType and gets no "return" part below.
            if (method.ResultType)
                Collect(*method.ResultType);
        }

        const auto& inv = InvRegistry();
        const std::string intfNamespace = inv.GetNamespaceByGUID(FIntf.IID);
        std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        out += "<definitions" + Attr("xmlns", WSDLNamespace) + Attr("xmlns:xs", XMLSchemaNamespace) +
               Attr("xmlns:soap", WSDLSOAPNamespace) + Attr("xmlns:soapenc", SOAPEncodingNamespace) +
               Attr("name", serviceName) + Attr("targetNamespace", intfNamespace) + Attr("xmlns:tns", intfNamespace);
        // The map is sorted by namespace while the numbers follow first use: if "urn:b" is met
        // first and "urn:a" second, ns2 is declared before ns1.
        for (const auto& [ns, prefix] : FPrefixes)
            out += Attr("xmlns:" + prefix, ns);
        out += ">\n";

        out += "  <types>\n";
        // One schema per namespace. The inner loop runs through all collected types each time and
        // picks those of this namespace, so within a schema they keep the order in which they were
        // first met.
        for (const auto& [ns, prefix] : FPrefixes) {
            out += "    <xs:schema" + Attr("targetNamespace", ns) + ">\n";
            // Array types restrict soapenc:Array, so the schema has to import that namespace to
            // refer to it.
            out += "      <xs:import" + Attr("namespace", SOAPEncodingNamespace) + "/>\n";
            for (const TTypeInfo* type : FTypes)
                if (URI(*type).Namespace == ns)
                    WriteType(out, *type);
            out += "    </xs:schema>\n";
        }
        out += "  </types>\n";

        for (const TIntfMethEntry& method : FIntf.Methods) {
            const std::string name = inv.GetMethExternalName(FIntf, method.Name);
            out += "  <message" + Attr("name", name + "Request") + ">\n";
            // Out parameters carry nothing to the server and are left out of the request. For a
            // function with parameters a (by value), b (Out) and c (Var), the request has a and c,
            // and the response has return, b and c.
            for (const TIntfParamEntry& param : method.Params)
                if (param.Mode != TParamMode::Out)
                    out += "    <part" + Attr("name", param.Name) + Attr("type", QName(*param.Type)) + "/>\n";
            out += "  </message>\n";
            out += "  <message" + Attr("name", name + "Response") + ">\n";
            // The result comes first in the response, ahead of the Var and Out parameters.
            if (method.ResultType)
                out += "    <part" + Attr("name", "return") + Attr("type", QName(*method.ResultType)) + "/>\n";
            for (const TIntfParamEntry& param : method.Params)
                if (param.Mode == TParamMode::Var || param.Mode == TParamMode::Out)
                    out += "    <part" + Attr("name", param.Name) + Attr("type", QName(*param.Type)) + "/>\n";
            out += "  </message>\n";
        }

        out += "  <portType" + Attr("name", FIntf.Name) + ">\n";
        for (const TIntfMethEntry& method : FIntf.Methods) {
            const std::string name = inv.GetMethExternalName(FIntf, method.Name);
            out += "    <operation" + Attr("name", name) + ">\n";
            // The tns prefix is bound to the target namespace, where the messages above are
            // defined; the suffixes must match the names given to them there.
            out += "      <input" + Attr("message", "tns:" + name + "Request") + "/>\n";
            out += "      <output" + Attr("message", "tns:" + name + "Response") + "/>\n";
            out += "    </operation>\n";
        }
        out += "  </portType>\n";

        // Used twice, as the name of the binding and in the port's reference to it; the two must
        // stay equal or the port points at nothing.
        const std::string binding = FIntf.Name + "binding";
        // The same body element serves the input and output of every operation, since none of its
        // attributes depend on the method.
        const std::string body = "<soap:body" + Attr("use", "encoded") + Attr("encodingStyle", SOAPEncodingNamespace) +
                                 Attr("namespace", intfNamespace) + "/>";
        out += "  <binding" + Attr("name", binding) + Attr("type", "tns:" + FIntf.Name) + ">\n";
        out += "    <soap:binding" + Attr("style", "rpc") + Attr("transport", SOAPHTTPTransport) + "/>\n";
        for (const TIntfMethEntry& method : FIntf.Methods) {
            const std::string name = inv.GetMethExternalName(FIntf, method.Name);
            out += "    <operation" + Attr("name", name) + ">\n";
            // The action is looked up by the external name, not by the method's name in the table.
            out += "      <soap:operation" + Attr("soapAction", inv.GetActionURIOfInfo(FIntf, name)) +
                   Attr("style", "rpc") + "/>\n";
            out += "      <input>" + body + "</input>\n";
            out += "      <output>" + body + "</output>\n";
            out += "    </operation>\n";
        }
        out += "  </binding>\n";

        out += "  <service" + Attr("name", serviceName) + ">\n";
        out += "    <port" + Attr("name", portName) + Attr("binding", "tns:" + binding) + ">\n";
        out += "      <soap:address" + Attr("location", address) + "/>\n";
        out += "    </port>\n";
        out += "  </service>\n";
        out += "</definitions>\n";
        return out;
    }

private:
    // Every type name in the document goes through this lookup, so an unregistered type can't slip
    // into the text under a made-up name.
    TXMLTypeName URI(const TTypeInfo& type) const
    {
        TXMLTypeName name;
        if (!RemClassRegistry().TypeToURI(type, name))
            throw ESOAPDomConvertError(Format(texts::TypeNotRegistered, {type.Name}));
        return name;
    }

    std::string QName(const TTypeInfo& type) const
    {
        const TXMLTypeName name = URI(type);
        if (name.Namespace == XMLSchemaNamespace)
            return "xs:" + name.Name;
        // Relies on Collect having registered the namespace; at() throws for one that has no
        // prefix.
        return FPrefixes.at(name.Namespace) + ":" + name.Name;
    }

    // Collects the class and array types reachable from `type`, each once, in
    // the order first met, and gives their namespaces prefixes.
    void Collect(const TTypeInfo& type)
    {
        if (type.Kind != TTypeKind::Class && type.Kind != TTypeKind::Array) {
            // Called only for its exception: these kinds get no complexType, but they must be
            // registered for QName to name them later.
            URI(type);
            return;
        }
        // Types are compared by address, so one type is one TTypeInfo object.
        for (const TTypeInfo* known : FTypes)
            if (known == &type)
                return;
        // Entered before its fields or elements are visited. A class with a field of its own type
        // then finds itself in the list and the recursion ends.
        FTypes.push_back(&type);
        const std::string ns = URI(type).Namespace;
        // The number is taken from the size before the insertion, so the first namespace becomes
        // ns1 and the second ns2.
        if (!FPrefixes.contains(ns))
            FPrefixes.emplace(ns, "ns" + std::to_string(FPrefixes.size() + 1));
        if (type.Kind == TTypeKind::Array) {
            Collect(*type.ElementType);
            return;
        }
        for (const TFieldInfo& field : type.Fields)
            Collect(*field.Type);
    }

    void WriteType(std::string& out, const TTypeInfo& type) const
    {
        const std::string name = URI(type).Name;
        out += "      <xs:complexType" + Attr("name", name) + ">\n";
        if (type.Kind == TTypeKind::Array) {
            out += "        <xs:complexContent>\n";
            out += "          <xs:restriction base=\"soapenc:Array\">\n";
            out += "            <xs:sequence/>\n";
            // The wsdl prefix is declared on this element because the root binds the WSDL
            // namespace only as the default, and a default namespace does not apply to attributes.
            // For elements of type ns1:item the value is "ns1:item[]".
            out += "            <xs:attribute ref=\"soapenc:arrayType\"" + Attr("xmlns:wsdl", WSDLNamespace) +
                   Attr("wsdl:arrayType", QName(*type.ElementType) + "[]") + "/>\n";
            out += "          </xs:restriction>\n";
            out += "        </xs:complexContent>\n";
        } else {
            out += "        <xs:sequence>\n";
            for (const TFieldInfo& field : type.Fields) {
                // Scalar and class fields are marked nillable; for arrays and other kinds the
                // attribute is left out, which in XML Schema means false.
                const bool nillable =
                    field.Type->Kind == TTypeKind::Scalar || field.Type->Kind == TTypeKind::Class;
                // The element name comes from the registry, which may differ from the field's name
                // in the class.
                out += "          <xs:element" + Attr("name", RemClassRegistry().GetElementName(type, field.Name)) +
                       Attr("type", QName(*field.Type)) + (nillable ? Attr("nillable", "true") : std::string()) + "/>\n";
            }
            out += "        </xs:sequence>\n";
        }
        out += "      </xs:complexType>\n";
    }

    const TIntfMetaData& FIntf;
    // Not owned; the order of first use decides the order of types within each schema.
    std::vector<const TTypeInfo*> FTypes;
    std::map<std::string, std::string> FPrefixes; // namespace → prefix
};

} // namespace

std::string WSDLDocument(const TIntfMetaData& intf, std::string_view serviceName, std::string_view portName,
                         std::string_view address)
{
    return TWSDLWriter(intf).Write(serviceName, portName, address);
}

} // namespace soap
