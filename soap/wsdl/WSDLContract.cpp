/*
 * Checks a WSDL 1.1 document against an interface the program has registered and returns the
 * places where the two differ. The comparer first collects the class and array types the
 * interface's methods reach, then follows service, port and binding in the document, then uses
 * that binding to check operations, bodies and message parts, and last compares the collected
 * types with the document's schema. Findings gather in one list in that order, as drifts or as
 * notes for differences that are tolerated. A mismatch does not stop the run: a step that cannot
 * go on records why and the next one proceeds. The exceptions thrown here are for a document that
 * is not WSDL and for a type without a registration.
 */
#include "soap/wsdl/WSDLContract.h"

#include "soap/remotable/ConverterOptions.h"
#include "soap/remotable/RemotableTexts.h"
#include "soap/remotable/FieldInfo.h"
#include "soap/base/Format.h"
#include "soap/remotable/InvRegistry.h"
#include "soap/base/MaskedURL.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/base/TextCompare.h"
#include "soap/wsdl/WSDLReader.h"
#include "soap/wsdl/WSDLSchema.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace soap {

using namespace wsdl;

namespace {

std::string Text(const TQName& q) { return TypeNameText(q.Namespace, q.Name); }

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Holds the state of one comparison. It keeps references to the target and its interface and a
// pointer into the document, so all of them must outlive it, and target.Intf must not be null.
// Compare moves the result out, so an object serves for one call.
class TComparer {
public:
    TComparer(const TSOAPDocument& wsdl, const TWSDLContractTarget& target)
        : FDefinitions(wsdl.DocumentElement()), FTarget(target), FIntf(*target.Intf), FSchema(FDefinitions)
    {
        // Rejecting a wrong document element here lets the later steps search below FDefinitions
        // without checking again what it is. A document without an element gets its own message,
        // since there is no name to quote.
        if (!Is(FDefinitions, WSDLNamespace, "definitions"))
            throw ENotWSDL(FDefinitions ? "the document element is " + std::string(FDefinitions->Name().QualifiedName) +
                                              ", not a WSDL 1.1 definitions element"
                                        : "the document has no element");
    }

    std::vector<TWSDLDifference> Compare()
    {
        // Types are collected before anything is compared, so a simple or scalar type without a
        // registration throws here, before the first difference is recorded. The types also get
        // compared when no binding is found, because they come from the interface and not from the
        // document's operations.
        for (const TIntfMethEntry& method : FIntf.Methods) {
            for (const TIntfParamEntry& param : method.Params)
                Collect(*param.Type);
            if (method.ResultType)
                Collect(*method.ResultType);
        }
        const TSOAPNode* binding = CompareService();
        CompareOperations(binding);
        for (const TTypeInfo* type : FTypes)
            CompareType(*type);
        return std::move(FDifferences);
    }

private:
    // Records a difference that counts as a mismatch. The texts are ordered as the interface's
    // side first, then the document's; the group is copied because callers reuse it for several
    // lines.
    void Drift(const std::string& group, std::string where, std::string expected, std::string found)
    {
        FDifferences.push_back(TWSDLDifference{false, group, std::move(where), std::move(expected), std::move(found)});
    }
    // Records a difference that is tolerated, such as an operation the interface does not have. It
    // differs from Drift only in the leading flag.
    void Note(const std::string& group, std::string where, std::string expected, std::string found)
    {
        FDifferences.push_back(TWSDLDifference{true, group, std::move(where), std::move(expected), std::move(found)});
    }

    // Gives the qualified name under which a type is registered, which may differ from the type's
    // own Name. The document is compared with this name, so a type without a registration cannot
    // be compared and throws.
    TQName URI(const TTypeInfo& type) const
    {
        TXMLTypeName name;
        if (!RemClassRegistry().TypeToURI(type, name))
            throw ESOAPDomConvertError(Format(texts::TypeNotRegistered, {type.Name}));
        return TQName{name.Namespace, name.Name};
    }

    // The class and array types reachable from `type`, each once, in the
    // order first met.
    void Collect(const TTypeInfo& type)
    {
        // Simple and scalar types have no structure to compare, so they stay out of FTypes. The
        // call to URI is made only for its exception; its result is dropped.
        if (type.Kind != TTypeKind::Class && type.Kind != TTypeKind::Array) {
            URI(type);
            return;
        }
        if (std::find(FTypes.begin(), FTypes.end(), &type) != FTypes.end())
            return;
        // The type is added before its fields or elements are visited. A class that refers to
        // itself, directly or through an array, is then found in the list on the second visit and
        // the recursion ends.
        FTypes.push_back(&type);
        if (type.Kind == TTypeKind::Array) {
            Collect(*type.ElementType);
            return;
        }
        for (const TFieldInfo& field : type.Fields)
            Collect(*field.Type);
    }

    // A top-level definition of the document (message, portType, binding)
    // named by a QName attribute: WSDL 1.1 names them within the document's
    // target namespace, so a name in another namespace (or with an
    // undeclared prefix) finds none.
    const TSOAPNode* Definition(std::string_view kind, const TSOAPNode* referrer, std::string_view attribute) const
    {
        // The prefix is resolved from the referring element, where its declaration is in scope.
        // For example, "tns:OrderBinding" on a port becomes a namespace and "OrderBinding"; the
        // local name is looked up only if that namespace is the document's target namespace.
        const TQName name = ResolveQName(referrer, AttrText(referrer, attribute));
        if (name.Namespace != AttrText(FDefinitions, "targetNamespace"))
            return nullptr;
        return Named(FDefinitions, WSDLNamespace, kind, name.Name);
    }

    // The names of `nodes` for a line: the first few, then how many more.
    static std::string Names(const std::vector<const TSOAPNode*>& nodes)
    {
        // With seven names the line shows the first five, quoted and separated by commas, followed
        // by "and 2 more". An empty list gives "none", the word the other lines use for something
        // absent.
        constexpr std::size_t shown = 5;
        std::string out;
        for (std::size_t i = 0; i < std::min(nodes.size(), shown); ++i)
            out += (out.empty() ? "" : ", ") + Quote(AttrText(nodes[i], "name"));
        if (nodes.size() > shown)
            out += " and " + std::to_string(nodes.size() - shown) + " more";
        return out.empty() ? "none" : out;
    }

    // The service, the port and its address; the port's binding, or nullptr.
    const TSOAPNode* CompareService()
    {
        const std::string group = "service " + FTarget.Service + ", port " + FTarget.Port;
        const TSOAPNode* service = Named(FDefinitions, WSDLNamespace, "service", FTarget.Service);
        if (!service) {
            Drift(group, "service", Quote(FTarget.Service), Names(Children(FDefinitions, WSDLNamespace, "service")));
            return nullptr;
        }
        const TSOAPNode* port = Named(service, WSDLNamespace, "port", FTarget.Port);
        if (!port) {
            Drift(group, "port", Quote(FTarget.Port), Names(Children(service, WSDLNamespace, "port")));
            return nullptr;
        }
        const TSOAPNode* address = Child(port, WSDLSOAPNamespace, "address");
        const std::string location = AttrText(address, "location");
        if (!address || location.empty()) {
            // The path is compared only if the target names an endpoint path and supplies the
            // function that extracts one. Otherwise a non-empty location is enough. An extraction
            // without a result is reported as a location that is not an http or https URL, and the
            // full location enters a line only through MaskedURL.
            Drift(group, "address", "a SOAP 1.1 address (soap:address location)", "none");
        } else if (!FTarget.EndpointPath.empty() && FTarget.AddressPath) {
            const std::optional<std::string> path = FTarget.AddressPath(location);
            if (!path)
                Drift(group, "address", "an http or https URL", Quote(MaskedURL(location)));
            else if (*path != FTarget.EndpointPath)
                Drift(group, "address path", Quote(FTarget.EndpointPath),
                      Quote(*path) + " in " + Quote(MaskedURL(location)));
        }
        const TSOAPNode* binding = Definition("binding", port, "binding");
        if (!binding) {
            Drift(group, "binding", "the port's binding " + Quote(AttrText(port, "binding")), "none");
            return nullptr;
        }
        // A binding found by name but lacking a soap:binding child also yields nullptr, so the
        // operations are not compared against a binding for another protocol.
        const TSOAPNode* soapBinding = Child(binding, WSDLSOAPNamespace, "binding");
        if (!soapBinding) {
            Drift(group, "binding " + Quote(AttrText(binding, "name")), "a SOAP 1.1 binding (soap:binding)", "none");
            return nullptr;
        }
        const std::string transport = AttrText(soapBinding, "transport");
        if (transport != SOAPHTTPTransport)
            Drift(group, "transport", Quote(SOAPHTTPTransport), transport.empty() ? "none" : Quote(transport));
        return binding;
    }

    // The style comes from one option bit of the whole interface, so the same style is expected of
    // all its operations. Style and use are separate bits: an interface can be "document" without
    // being "literal".
    std::string ExpectedStyle() const
    {
        return (InvRegistry().GetIntfInvokeOptions(FIntf.IID) & ioDocument) ? "document" : "rpc";
    }
    std::string ExpectedUse() const
    {
        return (InvRegistry().GetIntfInvokeOptions(FIntf.IID) & ioLiteral) ? "literal" : "encoded";
    }

    void CompareOperations(const TSOAPNode* binding)
    {
        // CompareService has already recorded why there is no binding. Going on would add a
        // missing-operation line for each method of the interface.
        if (!binding)
            return;
        const TSOAPNode* portType = Definition("portType", binding, "type");
        // An operation without a style of its own takes the style of the soap:binding, and that
        // one defaults to "document" as in WSDL 1.1. With style "rpc" on the binding and none on
        // the operation, "rpc" is compared.
        const std::string bindingStyle = std::string(
            Attr(Child(binding, WSDLSOAPNamespace, "binding"), "style").value_or("document"));
        std::set<std::string, std::less<>> known;
        for (const TIntfMethEntry& method : FIntf.Methods) {
            // The document is searched by the external name, which may differ from the method's
            // name in the interface. The same name goes into `known`, so the loop at the end can
            // tell the document's additional operations apart.
            const std::string name = InvRegistry().GetMethExternalName(FIntf, method.Name);
            known.insert(name);
            const std::string group = "operation " + name;
            const TSOAPNode* operation = Named(binding, WSDLNamespace, "operation", name);
            if (!operation) {
                Drift(group, "binding operation", Quote(name), "none");
                continue;
            }
            const TSOAPNode* soapOperation = Child(operation, WSDLSOAPNamespace, "operation");
            const std::string action = InvRegistry().GetActionURIOfInfo(FIntf, name);
            const std::optional<std::string_view> wsdlAction = Attr(soapOperation, "soapAction");
            // An absent attribute differs from any action, the empty one included: soapAction=""
            // matches an empty action, but a missing soapAction is reported as "none".
            if (wsdlAction != action)
                Drift(group, "soapAction", Quote(action), wsdlAction ? Quote(*wsdlAction) : "none");
            const std::string style = std::string(Attr(soapOperation, "style").value_or(bindingStyle));
            if (style != ExpectedStyle())
                Drift(group, "style", Quote(ExpectedStyle()), Quote(style));
            CompareBody(group, "input", Child(Child(operation, WSDLNamespace, "input"), WSDLSOAPNamespace, "body"));
            CompareBody(group, "output", Child(Child(operation, WSDLNamespace, "output"), WSDLSOAPNamespace, "body"));

            // The binding operation gives style, action and body, while the message parts hang off
            // the portType operation of the same name. If that one is missing, the body checks
            // above still stand and only the messages are skipped.
            const TSOAPNode* abstract = Named(portType, WSDLNamespace, "operation", name);
            if (!abstract) {
                Drift(group, "portType operation", Quote(name), "none");
                continue;
            }
            std::vector<std::pair<std::string, const TTypeInfo*>> input, output;
            // The result is put first, because CompareMessage looks for the return value at index
            // 0. A method with a result, a plain parameter a, a Var parameter b and an Out
            // parameter c gives input a, b and output return, b, c.
            if (method.ResultType)
                output.emplace_back("return", method.ResultType);
            for (const TIntfParamEntry& param : method.Params) {
                if (param.Mode != TParamMode::Out)
                    input.emplace_back(param.Name, param.Type);
                if (param.Mode == TParamMode::Var || param.Mode == TParamMode::Out)
                    output.emplace_back(param.Name, param.Type);
            }
            CompareMessage(group, "input", Child(abstract, WSDLNamespace, "input"), input, false);
            CompareMessage(group, "output", Child(abstract, WSDLNamespace, "output"), output,
                           method.ResultType != nullptr);
        }
        // Operations only the document has do not disturb the calls the interface makes, so they
        // become notes.
        for (const TSOAPNode* operation : Children(binding, WSDLNamespace, "operation")) {
            const std::string name = AttrText(operation, "name");
            if (!known.contains(name))
                Note("operation " + name, "binding operation", "none (never called)", Quote(name));
        }
    }

    void CompareBody(const std::string& group, const std::string& direction, const TSOAPNode* body)
    {
        if (!body) {
            Drift(group, direction + " body", "soap:body", "none");
            return;
        }
        // A body without a use attribute is taken as "literal", so an interface that expects
        // "encoded" gets a drift for it.
        const std::string use = std::string(Attr(body, "use").value_or("literal"));
        if (use != ExpectedUse())
            Drift(group, direction + " use", Quote(ExpectedUse()), Quote(use));
        const std::string ns = InvRegistry().GetNamespaceByGUID(FIntf.IID);
        const std::optional<std::string_view> bodyNamespace = Attr(body, "namespace");
        // As with soapAction, a missing namespace attribute counts as different even from an empty
        // namespace.
        if (bodyNamespace != ns)
            Drift(group, direction + " body namespace", Quote(ns), bodyNamespace ? Quote(*bodyNamespace) : "none");
        // The encoding style matters only if both sides are encoded; if they disagree on the use,
        // that has already been reported.
        if (ExpectedUse() == "encoded" && use == "encoded") {
            const std::string styles = AttrText(body, "encodingStyle");
            bool soapEncoding = false;
            // The attribute may list several URIs separated by spaces, and one match is enough.
            // For "a b" the first pass takes "a" and moves to index 2, the second takes "b" and
            // moves past the end. An empty attribute skips the loop and is reported as "none".
            for (std::size_t at = 0; at < styles.size();) {
                const auto end = std::min(styles.find(' ', at), styles.size());
                soapEncoding |= std::string_view(styles).substr(at, end - at) == SOAPEncodingNamespace;
                at = end + 1;
            }
            if (!soapEncoding)
                Drift(group, direction + " encodingStyle", Quote(SOAPEncodingNamespace),
                      styles.empty() ? "none" : Quote(styles));
        }
    }

    // `firstIsReturn`: the first expected part is the operation's result.
    void CompareMessage(const std::string& group, const std::string& direction, const TSOAPNode* reference,
                        const std::vector<std::pair<std::string, const TTypeInfo*>>& expected, bool firstIsReturn)
    {
        const TSOAPNode* message = reference ? Definition("message", reference, "message") : nullptr;
        if (!message) {
            Drift(group, direction + " message",
                  reference ? Quote(AttrText(reference, "message")) : "an " + direction + " message", "none");
            return;
        }
        const auto parts = Children(message, WSDLNamespace, "part");
        // Parts are matched by position, not by name, and the loop runs to the longer list. With
        // two expected parts and three in the document, the third is reported as "none" expected;
        // the other way round, the missing one is reported with its type.
        for (std::size_t i = 0; i < std::max(parts.size(), expected.size()); ++i) {
            const std::string where = direction + " part " + std::to_string(i + 1);
            if (i >= parts.size()) {
                Drift(group, where, Quote(expected[i].first) + " of type " + Text(URI(*expected[i].second)), "none");
                continue;
            }
            const std::string partName = AttrText(parts[i], "name");
            if (i >= expected.size()) {
                Drift(group, where, "none", Quote(partName));
                continue;
            }
            // The client takes the only element of an answer, or the first
            // one named Result or Return, as the return value, whatever its name.
            const bool anyReturnName = firstIsReturn && i == 0 &&
                                       (parts.size() == 1 || SameTextIgnoringCase(partName, "return") ||
                                        SameTextIgnoringCase(partName, "result"));
            // A single output part named "rate" is only a note when a result is expected. With two
            // output parts, a first part named "Result" is still a note, but one named "rate" is a
            // drift. The type is checked in either case.
            if (partName != expected[i].first && anyReturnName)
                Note(group, where + " name", Quote(expected[i].first), Quote(partName) + ", read as the return value");
            else if (partName != expected[i].first)
                Drift(group, where + " name", Quote(expected[i].first), Quote(partName));
            // A part that refers to an element instead of a type has no type name to compare, so
            // it is a drift whatever the element contains.
            if (!Attr(parts[i], "type")) {
                const std::string element = AttrText(parts[i], "element");
                Drift(group, where + " " + Quote(expected[i].first), "type " + Text(URI(*expected[i].second)),
                      element.empty() ? "no type" : "element " + Text(ResolveQName(parts[i], element)));
                continue;
            }
            CompareTypeReference(group, where + " " + Quote(expected[i].first), *expected[i].second,
                                 ResolveQName(parts[i], AttrText(parts[i], "type")));
        }
    }

    // A part or field of the binding's type `expected` that the document gives
    // the type `found`.
    void CompareTypeReference(const std::string& group, const std::string& where, const TTypeInfo& expected,
                              const TQName& found)
    {
        const TQName name = URI(expected);
        if (expected.Kind != TTypeKind::Array) {
            // The SOAP encoding's schema gives each XML Schema type a form
            // of the same name and values that may also carry an id or an
            // href (what Axis declares, say): read and written alike.
            if (found.Namespace == SOAPEncodingNamespace && name.Namespace == XMLSchemaNamespace &&
                found.Name == name.Name)
                Note(group, where, "type " + Text(name), "type " + Text(found) + ", the SOAP encoding's form of it");
            else if (found != name)
                Drift(group, where, "type " + Text(name), "type " + Text(found));
            return;
        }
        // Arrays go on the wire as SOAP-ENC:Array with their item type: the
        // array type's own name never appears.
        const TSOAPNode* type = FSchema.ComplexType(found);
        if (!type) {
            // "(not defined)" is added only if the names agree, since the line would otherwise
            // show the same name on both sides without saying what is wrong.
            Drift(group, where, "array type " + Text(name), "type " + Text(found) + (found == name ? " (not defined)" : ""));
            return;
        }
        const TQName item = URI(*expected.ElementType);
        const TArrayShape shape = ArrayShape(type);
        if (shape.Form == TArrayForm::None || shape.Form == TArrayForm::LiteralSequence) {
            Drift(group, where, "a SOAP-encoded array of " + Text(item),
                  "type " + Text(found) +
                      (shape.Form == TArrayForm::LiteralSequence ? ", a literal sequence of " + Text(shape.Item)
                                                                 : ", no SOAP-encoded array"));
            return;
        }
        // Only one-dimensional arrays match: the rank must be "[]" or not given. The right item
        // type with rank "[,]" is a drift.
        if (shape.Item != item || (shape.Rank != "[]" && !shape.Rank.empty())) {
            Drift(group, where, "array of " + Text(item) + "[]", "array of " + Text(shape.Item) + shape.Rank);
            return;
        }
        // The expected name declared through wsdl:arrayType is a full match and leaves no line.
        // Another name or another way of declaring the same items falls through to the note below.
        if (found == name && shape.Form == TArrayForm::WSDLArrayType)
            return;
        std::string declared = "array type " + Text(found) + " of " + Text(item);
        if (shape.Form == TArrayForm::SOAPEncArrayType)
            declared += " given by a soapenc:arrayType attribute";
        else if (shape.Form == TArrayForm::ItemSequence)
            declared += " given by a sequence of items";
        Note(group, where, "array type " + Text(name) + " of " + Text(item), declared);
    }

    void CompareType(const TTypeInfo& type)
    {
        const TQName name = URI(type);
        const std::string group = "type " + Text(name);
        const TSOAPNode* complexType = FSchema.ComplexType(name);
        if (type.Kind == TTypeKind::Array) {
            // Under another name it was compared where it is used.
            if (complexType)
                CompareTypeReference(group, "declaration", type, name);
            return;
        }
        if (!complexType) {
            Drift(group, "declaration", "complex type " + Text(name), "none");
            return;
        }
        // A cycle of base types is recorded as a drift, and the comparison goes on with the fields
        // that were returned.
        std::optional<TQName> cycle;
        const std::vector<TSchemaField> found = FSchema.Fields(complexType, &cycle);
        if (cycle)
            Drift(group, "base type", "a derivation that ends", "a cycle through " + Text(*cycle));
        // Holds the element names of the fields, index for index with type.Fields; the loops below
        // use one index for both.
        std::vector<std::string> expectedNames;
        for (const TFieldInfo& field : type.Fields)
            expectedNames.push_back(RemClassRegistry().GetElementName(type, field.Name));

        // Finds the first entry with exactly this name, case included. If the document repeats a
        // field, its first occurrence is the one compared and later ones are picked up by the loop
        // over additional fields.
        const auto indexIn = [](const auto& list, const std::string& fieldName, auto nameOf) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (nameOf(list[i]) == fieldName)
                    return i;
            return std::nullopt;
        };
        const auto schemaName = [](const TSchemaField& f) -> const std::string& { return f.Name; };
        const auto plainName = [](const std::string& n) -> const std::string& { return n; };

        // The fields both sides have, in the binding's order, with their
        // position in the document; those off the longest run in the same
        // order have moved.
        std::vector<std::size_t> common; // binding indices
        std::vector<std::size_t> position; // document index of each
        for (std::size_t i = 0; i < expectedNames.size(); ++i)
            if (const auto at = indexIn(found, expectedNames[i], schemaName)) {
                common.push_back(i);
                position.push_back(*at);
            }
        // Of the longest runs, the one that keeps most fields at their own
        // place; a field at its own place is never reported moved.
        std::vector<bool> inOrder(common.size(), false);
        {
            using TScore = std::pair<std::size_t, std::size_t>; // fields in the run, of them at their own place
            // Entry i scores the best run that ends at common[i]. Pairs compare by length first,
            // then by fields at their own place. For a binding A, B, C, D and a document B, A, C,
            // D the positions are 1, 0, 2, 3; the best run is A, C, D with score {3, 2}, and only
            // B is reported as moved, from position 2 to 1.
            std::vector<TScore> score(common.size());
            std::vector<std::size_t> previous(common.size(), SIZE_MAX);
            std::size_t best = SIZE_MAX;
            for (std::size_t i = 0; i < common.size(); ++i) {
                const std::size_t own = position[i] == common[i] ? 1 : 0;
                score[i] = {1, own};
                for (std::size_t j = 0; j < i; ++j) {
                    const TScore through{score[j].first + 1, score[j].second + own};
                    if (position[j] < position[i] && through > score[i]) {
                        score[i] = through;
                        previous[i] = j;
                    }
                }
                // The second number settles ties. For A, B, C against C, B, A all runs have length
                // 1, and B wins because it is at its own place. With no common fields `best` stays
                // SIZE_MAX and the walk back does not start.
                if (best == SIZE_MAX || score[i] > score[best])
                    best = i;
            }
            for (std::size_t i = best; i != SIZE_MAX; i = previous[i])
                inOrder[i] = true;
        }

        std::set<std::size_t> renamed; // document indices
        // Cursor into `common`, whose binding indices ascend. It advances only when field i is a
        // common one, so common[c] != i means the document has no field of that name.
        std::size_t c = 0;
        for (std::size_t i = 0; i < expectedNames.size(); ++i) {
            const TFieldInfo& field = type.Fields[i];
            const std::string where = "field " + std::to_string(i + 1) + " " + Quote(expectedNames[i]);
            if (c >= common.size() || common[c] != i) {
                // Another name at the same place: a renamed field.
                if (i < found.size() && !indexIn(expectedNames, found[i].Name, plainName)) {
                    renamed.insert(i);
                    Drift(group, where + " name", Quote(expectedNames[i]), Quote(found[i].Name));
                    if (found[i].HasType)
                        CompareTypeReference(group, where, *field.Type, found[i].Type);
                    continue;
                }
                Drift(group, where, "field of type " + Text(URI(*field.Type)), "none");
                continue;
            }
            const TSchemaField& schemaField = found[position[c]];
            // Being off the run is not enough to count as moved: a field whose document index
            // equals its binding index is left alone. The type is compared whether or not the
            // field moved.
            if (!inOrder[c] && position[c] != i)
                Drift(group, where, "position " + std::to_string(i + 1), "position " + std::to_string(position[c] + 1));
            ++c;
            if (!schemaField.HasType)
                Drift(group, where, "type " + Text(URI(*field.Type)), "no named type");
            else
                CompareTypeReference(group, where, *field.Type, schemaField.Type);
        }
        // The fields the binding does not have, and a second field of a
        // name it has: the first few, then how many more.
        std::size_t extra = 0;
        std::size_t firstUnshown = 0;
        std::set<std::string> seen;
        for (std::size_t j = 0; j < found.size(); ++j) {
            const bool known = indexIn(expectedNames, found[j].Name, plainName).has_value();
            // The first occurrence of a known name enters `seen` and is skipped, having been
            // compared above. For document fields a, b, a the third is reported as another "a" at
            // position 3.
            const bool again = known && !seen.insert(found[j].Name).second;
            if (renamed.contains(j) || (known && !again))
                continue;
            // The count goes on past the limit so that the closing line can give the rest: 23 such
            // fields give 20 lines and one for "3 more". firstUnshown is a position counted from
            // 1, which leaves 0 free to mean not yet set.
            if (++extra > ExtraFieldsShown) {
                if (firstUnshown == 0)
                    firstUnshown = j + 1;
                continue;
            }
            const std::string type = found[j].HasType ? " of type " + Text(found[j].Type) : std::string();
            if (again)
                Drift(group, "field " + Quote(found[j].Name), "one field of that name",
                      "another at position " + std::to_string(j + 1) + type);
            else
                Drift(group, "field " + Quote(found[j].Name), "none", "field " + std::to_string(j + 1) + type);
        }
        if (extra > ExtraFieldsShown)
            Drift(group, "further fields", "none",
                  std::to_string(extra - ExtraFieldsShown) +
                      " more fields the binding does not have or has once, from field " + std::to_string(firstUnshown));
    }

    // Fields of a type the binding does not have, shown one by one up to this many.
    static constexpr std::size_t ExtraFieldsShown = 20;

    // FSchema is built from FDefinitions, and members are initialised in the order declared, so
    // FDefinitions must stay ahead of it.
    const TSOAPNode* FDefinitions;
    const TWSDLContractTarget& FTarget;
    const TIntfMetaData& FIntf;
    TSchemaTypes FSchema;
    // Types are told apart by address, so the list holds pointers to the descriptions and not
    // copies.
    std::vector<const TTypeInfo*> FTypes;
    std::vector<TWSDLDifference> FDifferences;
};

} // namespace

// Writes a type name for a line of the result: "xs:int" for an XML Schema type, "{urn:shop}Order"
// for one in another namespace.
std::string TypeNameText(std::string_view ns, std::string_view name)
{
    if (ns == XMLSchemaNamespace)
        return "xs:" + std::string(name);
    return "{" + std::string(ns) + "}" + std::string(name);
}

std::vector<TWSDLDifference> CompareWSDLContract(const TSOAPDocument& wsdl, const TWSDLContractTarget& target)
{
    return TComparer(wsdl, target).Compare();
}

} // namespace soap
