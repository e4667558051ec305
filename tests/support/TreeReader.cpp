/*
 * Turns the bytes of a SOAP response into a result value by way of a parsed tree. Decode drives
 * the steps in order: ReadEnvelope checks the envelope and its header entries, a fault in the body
 * is raised as an exception, FindReturnElement picks the return element, and a TValueReader
 * converts it. Inside the reader, ReadObject and ReadStructure recurse through ReadField and
 * ReadArray, resolving each reference where it stands. These calls share one set of counters
 * (nesting depth, open elements, copies, text read), which two scope guards and the charge methods
 * keep, so that cycles, deep nesting and repeated references end in an exception. NodeXML writes
 * nodes back as XML for fault texts and error messages.
 */
#include "tests/support/TreeReader.h"

#include "soap/message/MessageTexts.h"
#include "soap/base/Namespaces.h"
#include "soap/base/Exceptions.h"
#include "soap/remotable/FieldInfo.h"
#include "soap/base/Format.h"
#include "soap/remotable/RemClassRegistry.h"
#include "soap/remotable/RemotableXS.h"
#include "soap/base/TextCompare.h"
#include "soap/base/XmlEscape.h"
#include "soap/base/Utf8Sequence.h"
#include "soap/base/XSBinary.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tree_oracle {

using namespace soap;

namespace {

// Writes all of a node that comes before its children. An element without children is finished
// here with "/>", so AppendClosing has to make the same FirstChild test, or such an element would
// be closed twice.
void AppendOpening(std::string& out, const TSOAPNode& node)
{
    switch (node.Kind()) {
    case TSOAPNodeKind::Element:
        out += '<';
        out += node.Name().QualifiedName;
        for (const TSOAPAttribute& a : node.Attributes()) {
            out += ' ';
            out += a.Name->QualifiedName;
            out += "=\"";
            AppendEscapedAttribute(out, a.Value);
            out += '"';
        }
        out += node.FirstChild() ? ">" : "/>";
        break;
    case TSOAPNodeKind::Text:
        AppendEscapedText(out, node.Value());
        break;
    // CDATA content goes out raw: escaping it would change its meaning, because entities are not
    // expanded inside a CDATA section.
    case TSOAPNodeKind::CData:
        out += "<![CDATA[";
        out += node.Value();
        out += "]]>";
        break;
    case TSOAPNodeKind::Comment:
        out += "<!--";
        out += node.Value();
        out += "-->";
        break;
    case TSOAPNodeKind::ProcessingInstruction:
        out += "<?";
        out += node.Name().QualifiedName;
        if (!node.Value().empty()) {
            out += ' ';
            out += node.Value();
        }
        out += "?>";
        break;
    }
}

void AppendClosing(std::string& out, const TSOAPNode& element)
{
    if (!element.FirstChild())
        return;
    out += "</";
    out += element.Name().QualifiedName;
    out += '>';
}

// Walks the subtree in document order with a loop instead of recursion, so deep nesting costs no
// call stack. For <a><b/>x</a> it writes "<a>", goes down to b for "<b/>", moves on to the sibling
// "x", then climbs to a and writes "</a>".
void AppendXML(std::string& out, const TSOAPNode& top)
{
    const TSOAPNode* n = &top;
    for (;;) {
        AppendOpening(out, *n);
        if (n->FirstChild()) {
            n = n->FirstChild();
            continue;
        }
        // Climbs until a node has a sibling left to visit, closing each element on the way.
        // Stopping at top keeps the siblings of top itself out of the text.
        while (n != &top && !n->NextSibling()) {
            n = n->Parent();
            AppendClosing(out, *n);
        }
        if (n == &top)
            return;
        n = n->NextSibling();
    }
}

// Whether every byte of `text` belongs to a well-formed UTF-8 sequence.
bool IsUTF8(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = ReadUtf8Sequence(text, i).Length;
        // Length 0 marks a malformed sequence. It must end the loop, since adding it to i would
        // make no progress.
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Tells Decode which result types may lack a return element: for these the result is left as it
// was, while for a string, integer or boolean Decode raises ReturnNotFound.
bool ResultMayBeMissing(const TTypeInfo& type)
{
    return type.Kind == TTypeKind::Class || type.Kind == TTypeKind::Scalar || type.Kind == TTypeKind::Array;
}

// Gives "" for a null or empty element and the value of a lone text or CDATA child. Anything else
// raises EXMLDocError, even two text-like nodes side by side.
std::string SingleText(const TSOAPNode* element)
{
    if (!element)
        return {};
    const TSOAPNode* child = element->FirstChild();
    if (!child)
        return {};
    if (child->NextSibling() || (child->Kind() != TSOAPNodeKind::Text && child->Kind() != TSOAPNodeKind::CData))
        throw EXMLDocError(Format(texts::NotSingleTextNode, {element->Name().QualifiedName}));
    return std::string(child->Value());
}

// No header entry is processed here, so the first one that must be understood ends the reading
// with the mustUnderstand fault code.
void HandleHeaderEntries(const TSOAPNode& header)
{
    for (const TSOAPNode* entry = header.FirstElementChild(); entry; entry = entry->NextElementSibling()) {
        if (IsMandatoryHeaderEntry(*entry))
            throw ERemotableException(Format(texts::MustUnderstandNotHandled, {entry->LocalName()}),
                                      texts::MustUnderstandFaultCode);
    }
}

} // namespace

std::string NodeXML(const TSOAPNode& node)
{
    std::string out;
    AppendXML(out, node);
    return out;
}

// Accepts two spellings of the mark: an unprefixed attribute judged by IsTrueText, and one in the
// envelope's own namespace judged by the rule of that SOAP version.
bool IsMandatoryHeaderEntry(const TSOAPNode& entry) noexcept
{
    const auto unprefixed = entry.UnprefixedAttribute("mustUnderstand");
    if (unprefixed && IsTrueText(*unprefixed))
        return true;
    // The SOAP version is known only from the topmost element, so the parent chain is climbed to
    // its end.
    const TSOAPNode* envelope = &entry;
    while (envelope->Parent())
        envelope = envelope->Parent();
    const std::string_view ns = envelope->Namespace();
    if (ns != SOAP11EnvelopeNamespace && ns != SOAP12EnvelopeNamespace)
        return false;
    const auto value = entry.Attribute(ns, "mustUnderstand");
    if (!value)
        return false;
    const std::string_view flag = TrimBlanks(*value);
    // Blanks around the flag are dropped, but letter case counts: " 1 " marks the entry in both
    // versions, "true" only in SOAP 1.2, and "TRUE" in neither.
    return flag == "1" || (ns == SOAP12EnvelopeNamespace && flag == "true");
}

// Raises for a missing document element, a wrong name or namespace, an empty envelope, or a second
// Header or Body. The nodes returned point into the document, which must outlive them. Body and
// BodyElement may be null, so callers have to test them.
TSOAPEnvelope ReadEnvelope(const TSOAPDocument& document)
{
    const TSOAPNode* root = document.DocumentElement();
    if (!root)
        throw ESOAPDomConvertError(texts::InvalidSOAPResponseNoDoc);
    if (root->LocalName() != "Envelope" ||
        (root->Namespace() != SOAP11EnvelopeNamespace && root->Namespace() != SOAP12EnvelopeNamespace))
        throw ESOAPDomConvertError(Format(texts::DocumentElementExpected,
                                          {SOAP11EnvelopeNamespace, "Envelope", root->Namespace(), root->LocalName()}));
    if (!root->FirstChild())
        throw ESOAPDomConvertError(texts::InvalidSOAPRequest);
    TSOAPEnvelope envelope;
    envelope.Envelope = root;
    for (const TSOAPNode* child = root->FirstElementChild(); child; child = child->NextElementSibling()) {
        if (child->LocalName() == "Header") {
            if (envelope.Header)
                throw ESOAPDomConvertError(texts::InvalidSOAPResponse);
            envelope.Header = child;
            // Runs as soon as the header is met, so with the usual order a mandatory entry is
            // reported before a fault in the body is looked at.
            HandleHeaderEntries(*child);
        } else if (child->LocalName() == "Body") {
            if (envelope.Body)
                throw ESOAPDomConvertError(texts::InvalidSOAPResponse);
            envelope.Body = child;
            envelope.BodyElement = child->FirstElementChild();
        }
    }
    return envelope;
}

bool IsFault(const TSOAPNode& element) noexcept { return element.IsElement() && element.LocalName() == "Fault"; }

// Matches the child names in any letter case, and the last of repeated children wins. SingleText
// may raise EXMLDocError instead when the code, string or actor holds markup.
void RaiseFault(const TSOAPNode& fault)
{
    const TSOAPNode* code = nullptr;
    const TSOAPNode* string = nullptr;
    const TSOAPNode* actor = nullptr;
    const TSOAPNode* detail = nullptr;
    for (const TSOAPNode* child = fault.FirstElementChild(); child; child = child->NextElementSibling()) {
        const std::string_view name = child->LocalName();
        if (SameTextIgnoringCase(name, "faultcode"))
            code = child;
        else if (SameTextIgnoringCase(name, "faultstring"))
            string = child;
        else if (SameTextIgnoringCase(name, "faultactor"))
            actor = child;
        else if (SameTextIgnoringCase(name, "detail"))
            detail = child;
    }
    std::string faultCode = SingleText(code);
    std::string message = SingleText(string);
    std::string faultActor = SingleText(actor);
    std::string faultDetail = detail ? NodeXML(*detail) : std::string{};
    // An exception without a message would tell nothing, so the detail's XML serves, or else the
    // whole fault. A SOAP 1.2 fault with only Code and Reason children matches none of the names
    // above and is therefore shown whole.
    if (message.empty())
        message = detail ? faultDetail : NodeXML(fault);
    throw ERemotableException(std::move(message), std::move(faultCode), std::move(faultActor), std::move(faultDetail));
}

// A sole child is the return element whatever its name. Among several, the first named Result or
// Return is taken: <a/><Return/> gives Return, <a/><b/> gives nullptr.
const TSOAPNode* FindReturnElement(const TSOAPNode& response) noexcept
{
    const TSOAPNode* first = response.FirstElementChild();
    if (first && !first->NextElementSibling())
        return first;
    for (const TSOAPNode* child = first; child; child = child->NextElementSibling())
        if (SameTextIgnoringCase(child->LocalName(), "Result") || SameTextIgnoringCase(child->LocalName(), "Return"))
            return child;
    return nullptr;
}

// Assigns result only in its last step, so it stays unchanged when anything raises, when the body
// is empty and when the method has no result type.
void Decode(std::string_view bytes, const TIntfMetaData& intf, int methodIndex, TResultValue& result,
            TSOAPConvertOptions options)
{
    // A negative index becomes a huge unsigned one, so at() throws std::out_of_range for it as for
    // one past the end.
    const TIntfMethEntry& method = intf.Methods.at(static_cast<std::size_t>(methodIndex));
    const TSOAPDocument document(bytes);
    const TSOAPEnvelope envelope = ReadEnvelope(document);
    const TSOAPNode* response = envelope.BodyElement;
    if (!response)
        return;
    // Tested before the result type, so that a method without a result still reports its fault.
    if (IsFault(*response))
        RaiseFault(*response);
    if (!method.ResultType)
        return;
    const TSOAPNode* returned = FindReturnElement(*response);
    if (!returned) {
        if (ResultMayBeMissing(*method.ResultType))
            return;
        throw ESOAPDomConvertError(Format(texts::ReturnNotFound, {NodeXML(*response)}));
    }
    TValueReader reader(document, options);
    TResultValue value = reader.ReadValue(*returned, *method.ResultType);
    result = std::move(value);
}

// Counts one level of object or array nesting while it lives.
class TValueReader::TDepthGuard {
public:
    explicit TDepthGuard(TValueReader& reader) : FReader(reader)
    {
        // Checked before the increment: a throwing constructor runs no destructor, so the count
        // must still be untouched. MaxDepth levels are allowed and the next one is refused.
        if (FReader.FDepth >= MaxDepth)
            throw ESOAPDomConvertError(Format(texts::ReferencesTooDeep, {std::int64_t{MaxDepth}}));
        ++FReader.FDepth;
    }
    ~TDepthGuard() { --FReader.FDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    TValueReader& FReader;
};

// Marks an element with an id as being read while it lives; reaching it
// again in that time is a reference cycle.
class TValueReader::TOpenGuard {
public:
    TOpenGuard(TValueReader& reader, const TSOAPNode& element) : FReader(reader), FOpened(false)
    {
        const auto id = element.UnprefixedAttribute("id");
        if (!id)
            return; // reachable only from its parent, which is read once
        // At most MaxDepth elements are open: a search is cheaper than a set.
        if (std::find(FReader.FOpen.begin(), FReader.FOpen.end(), &element) != FReader.FOpen.end())
            throw ESOAPDomConvertError(Format(texts::ReferenceCycle, {*id}));
        // Charged on every read of an element with an id, the first included, whereas ChargeCopy
        // counts only inside copies.
        FReader.Charge(CopyCharge);
        // Everything read from an element that was read before is a copy,
        // and counts in full: its texts, its objects and its slots.
        if (const auto place = FReader.FDocument.TargetPlace(*id)) {
            std::vector<bool>& read = FReader.FTargetsRead;
            // Sized on first use, so documents without such references pay nothing; TargetPlace
            // gives the index into it.
            if (read.empty())
                read.resize(FReader.FDocument.TargetCount());
            // The old mark is taken before the new one is set. Of three reads of the same element,
            // the first gives false and the other two give true.
            FCopy = read[*place];
            read[*place] = true;
        }
        // Shared state changes only from here on, after every check that may raise, because a
        // constructor that throws gets no destructor call to undo it.
        FReader.FOpen.push_back(&element);
        // Adds 1 for a copy and 0 otherwise. The count stays above 0 for everything read beneath
        // the copy, including elements without an id.
        FReader.FCopies += FCopy;
        FOpened = true;
    }
    ~TOpenGuard()
    {
        if (!FOpened)
            return;
        // Guards are destroyed in reverse order of creation, so the last entry is this guard's own
        // element.
        FReader.FOpen.pop_back();
        FReader.FCopies -= FCopy;
    }
    TOpenGuard(const TOpenGuard&) = delete;
    TOpenGuard& operator=(const TOpenGuard&) = delete;

private:
    TValueReader& FReader;
    bool FOpened;
    bool FCopy = false;
};

// The text limit is fixed once from the document's size, and all values read through this reader
// draw on the same allowance.
TValueReader::TValueReader(const TSOAPDocument& document, TSOAPConvertOptions options, TMissingTarget missing)
    : FDocument(document), FOptions(options), FMissing(missing),
      FTextLimit(TextLimit(document.SourceSize()))
{
}

const TSOAPNode& TValueReader::Resolve(const TSOAPNode& element) const
{
    const auto href = element.UnprefixedAttribute("href");
    if (!href)
        return element;
    if (const TSOAPNode* target = FDocument.Target(*href))
        return *target;
    if (FMissing == TMissingTarget::Refuse)
        throw ESOAPDomConvertError(Format(texts::MissingReferenceTarget, {*href}));
    // The referrer stands in for its missing target, so <a href="#x"/> without content reads as an
    // empty text.
    return element;
}

// The readers pass the resolved element, so a nil mark on a referrer has no effect when its target
// exists.
bool TValueReader::IsNil(const TSOAPNode& element) const noexcept
{
    for (const TSOAPAttribute& a : element.Attributes())
        if (MarksNil(a.Name->LocalName, a.Name->Namespace, a.Value, FOptions))
            return true;
    return false;
}

// A total equal to the limit still passes. The total is not taken back after a failure, so later
// charges on this reader raise as well.
void TValueReader::Charge(std::size_t bytes)
{
    FTextRead += bytes;
    if (FTextRead > FTextLimit)
        throw ESOAPDomConvertError(Format(texts::ReferencedTextTooLarge, {static_cast<std::int64_t>(FTextLimit)}));
}

// Counts nothing outside copies, since what is read once is already bounded by the size of the
// document.
void TValueReader::ChargeCopy(std::size_t bytes)
{
    if (FCopies > 0)
        Charge(bytes);
}

// A lone text node containing 1 < 2 gives exactly those characters. Beside an element <b/> the
// children are written as XML instead, giving "1 &lt; 2<b/>".
std::string TValueReader::Content(const TSOAPNode& element)
{
    std::string text;
    const TSOAPNode* first = element.FirstChild();
    if (!first)
        return text;
    if (!first->NextSibling() && (first->Kind() == TSOAPNodeKind::Text || first->Kind() == TSOAPNodeKind::CData))
        text = first->Value();
    else
        for (const TSOAPNode* child = first; child; child = child->NextSibling())
            AppendXML(text, *child);
    Charge(text.size());
    return text;
}

// Reads the content first and then looks for a binary type. For type "xsd:hexBinary" with content
// "4869", the prefix is "xsd", the local part "hexBinary", and the result "Hi".
std::string TValueReader::ReadText(const TSOAPNode& element)
{
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e))
        return {};
    std::string text = Content(e);
    std::string_view written;
    TBinaryType binary = TBinaryType::None;
    for (const TSOAPAttribute& a : e.Attributes()) {
        if (a.Name->LocalName != "type" || !IsSchemaInstanceNamespace(a.Name->Namespace, FOptions) ||
            !MayNameBinaryType(a.Value))
            continue;
        // A QName: its prefix stands for the namespace declared for it.
        written = TrimBlanks(a.Value);
        // Without a colon the prefix is empty, which asks for the default namespace. A prefix that
        // is not declared leaves the type at None, and the text is returned as written.
        const auto colon = written.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : written.substr(0, colon);
        if (const auto ns = e.NamespaceOfPrefix(prefix))
            binary = BinaryTypeNamed(LocalPart(written), *ns, FOptions);
        break;
    }
    if (binary == TBinaryType::None)
        return text;
    const std::optional<std::string> bytes = binary == TBinaryType::Base64 ? DecodeBase64(text) : DecodeHex(text);
    // Both errors name the referring element, not the target that held the data.
    if (!bytes)
        throw ESOAPDomConvertError(Format(texts::InvalidBinaryContent, {element.Name().QualifiedName, written}));
    if (!IsUTF8(*bytes))
        throw ESOAPDomConvertError(Format(texts::BinaryTextNotUTF8, {element.Name().QualifiedName, written}));
    return *bytes;
}

Integer TValueReader::ReadInteger(const TSOAPNode& element)
{
    const TSOAPNode& e = Resolve(element);
    // Tested before the content is read, so whatever a nil element contains is neither parsed nor
    // charged.
    if (IsNil(e))
        return 0;
    const std::string text = Content(e);
    if (const auto value = IntegerFromText(text))
        return *value;
    throw ESOAPDomConvertError(Format(texts::InvalidInteger, {text}));
}

Boolean TValueReader::ReadBoolean(const TSOAPNode& element)
{
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e))
        return false;
    const std::string text = Content(e);
    if (const auto value = BooleanFromText(text))
        return *value;
    throw ESOAPDomConvertError(Format(texts::InvalidBoolean, {text}));
}

// Scalars are read without the guards: they hold no nested objects, so they can neither form a
// cycle nor add depth.
std::unique_ptr<TRemotable> TValueReader::ReadObject(const TSOAPNode& element, const TTypeInfo& type)
{
    if (type.Kind == TTypeKind::Scalar) {
        const TSOAPNode& e = Resolve(element);
        if (IsNil(e))
            return nullptr;
        ChargeCopy(CopyCharge);
        std::unique_ptr<TRemotable> object = type.Create();
        // The cast requires that Create of every Scalar type makes a TRemotableXS.
        static_cast<TRemotableXS&>(*object).XSToNative(Content(e));
        return object;
    }
    // Refuses strings, integers, booleans and arrays too, so an array whose element type is one of
    // these raises here as soon as it has a child.
    if (type.Kind != TTypeKind::Class || !type.Create)
        throw std::invalid_argument("ReadObject: " + type.Name + " is no scalar or class type");
    return ReadStructure(element, type);
}

std::unique_ptr<TRemotable> TValueReader::ReadStructure(const TSOAPNode& element, const TTypeInfo& type)
{
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e))
        return nullptr;
    // The open guard comes first, so a cycle met at the depth limit is reported as a cycle. The
    // depth guard must precede the use of FChildren below, which needs FDepth to be at least 1.
    const TOpenGuard open(*this, e);
    TDepthGuard guard(*this);
    if (FCopies > 0) {
        // A copy is charged its fixed share plus the storage of each field before the object is
        // created, so the limit takes effect before the memory is used.
        std::size_t size = CopyCharge;
        for (const TFieldInfo& field : type.Fields)
            size += StorageSize(field.Type->Kind);
        Charge(size);
    }
    std::unique_ptr<TRemotable> object = type.Create();
    // This reference is held across the nested reads below, so caching a further type must not
    // move the entry.
    auto& fields = FFieldElements.Of(type);

    // Level 1 uses list 0. Arrays raise the depth without using a list, so several may be added at
    // once. Growing a deque at its end keeps references to its elements valid, which the lists of
    // the outer levels rely on.
    if (FChildren.size() < static_cast<std::size_t>(FDepth))
        FChildren.resize(static_cast<std::size_t>(FDepth));
    std::vector<const TSOAPNode*>& children = FChildren[static_cast<std::size_t>(FDepth) - 1];
    children.clear();
    for (const TSOAPNode* c = e.FirstElementChild(); c; c = c->NextElementSibling()) {
        ChargeCopy(ChildCharge);
        children.push_back(c);
    }

    // Each field takes the first child not yet taken that bears its name.
    // Children come mostly in the order of the fields, so the search starts
    // at the first child not taken: every one before it is.
    std::size_t first = 0;
    // With fields A, B and children B, A: field A skips child 0 and takes child 1, leaving first
    // at 0; field B then takes child 0, and first moves past both to 2.
    for (std::size_t i = 0; i < type.Fields.size(); ++i) {
        for (std::size_t k = first; k < children.size(); ++k) {
            const TSOAPNode* child = children[k];
            if (!child)
                continue;
            if (!fields.Named(i, &child->Name(), [](const TSOAPName* name) { return name->LocalName; }))
                continue;
            children[k] = nullptr;
            while (first < children.size() && !children[first])
                ++first;
            ReadField(*object, type.Fields[i], *child);
            break;
        }
    }
    return object;
}

// An absent value is stored as well: a nil child sets "", 0 or false over the field's initial
// value, while a missing child does not get this far.
void TValueReader::ReadField(TRemotable& object, const TFieldInfo& field, const TSOAPNode& element)
{
    switch (field.Type->Kind) {
    case TTypeKind::String:
        TextField(field, object) = ReadText(element);
        break;
    case TTypeKind::Integer:
        IntegerField(field, object) = ReadInteger(element);
        break;
    case TTypeKind::Boolean:
        BooleanField(field, object) = ReadBoolean(element);
        break;
    case TTypeKind::Scalar:
    case TTypeKind::Class:
        ObjectField(field, object).Replace(ReadObject(element, *field.Type));
        break;
    case TTypeKind::Array:
        ReadArray(element, *field.Type, ArrayField(field, object));
        break;
    }
}

// Clears the array before anything else, so old slots do not survive a nil element. If a child
// raises, the slots appended before it remain in the array.
void TValueReader::ReadArray(const TSOAPNode& element, const TTypeInfo& arrayType, TRemotableArray& array)
{
    array.Clear();
    const TSOAPNode& e = Resolve(element);
    if (IsNil(e) || !arrayType.ElementType)
        return;
    const TOpenGuard open(*this, e);
    TDepthGuard guard(*this);
    // Counting first lets a copy be charged for all its slots before Reserve allocates them.
    std::size_t count = 0;
    for (const TSOAPNode* c = e.FirstElementChild(); c; c = c->NextElementSibling())
        ++count;
    ChargeCopy(count * ChildCharge);
    array.Reserve(count);
    // A nil child still appends a slot, without an object, so positions match those of the
    // children.
    for (const TSOAPNode* c = e.FirstElementChild(); c; c = c->NextElementSibling())
        array.AppendSlot(ReadObject(*c, *arrayType.ElementType));
}

TResultValue TValueReader::ReadValue(const TSOAPNode& element, const TTypeInfo& type)
{
    switch (type.Kind) {
    case TTypeKind::String:
        return ReadText(element);
    case TTypeKind::Integer:
        return ReadInteger(element);
    case TTypeKind::Boolean:
        return ReadBoolean(element);
    case TTypeKind::Scalar:
    case TTypeKind::Class:
        return ReadObject(element, type);
    // Leaves the switch for the throw below; arrays are read only into an existing array through
    // ReadArray.
    case TTypeKind::Array:
        break;
    }
    throw std::invalid_argument("ReadValue: array type " + type.Name + " has no result form");
}

} // namespace tree_oracle
