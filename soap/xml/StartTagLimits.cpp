#include "soap/xml/StartTagLimits.h"

#include "soap/xml/XMLTexts.h"
#include "soap/base/Format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace soap {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters that end a name in a start tag: an element's name ends at
// a blank, '>' or '/'; an attribute's also at '='.
constexpr std::array<bool, 256> NameEnds(bool attribute)
{
    std::array<bool, 256> ends{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '>', '/'})
        ends[c] = true;
    ends[static_cast<unsigned char>('=')] = attribute;
    return ends;
}
constexpr std::array<bool, 256> ElementNameEnds = NameEnds(false);
constexpr std::array<bool, 256> AttributeNameEnds = NameEnds(true);

bool IsNamespaceDeclaration(std::string_view name)
{
    return name.size() >= 5 && name[0] == 'x' && (name == "xmlns" || name.starts_with("xmlns:"));
}

// The shortest attribute a start tag can hold: a blank, a one-letter name,
// '=' and an empty quoted value.
constexpr std::size_t ShortestAttribute = 5;
// No '<' can stand inside a start tag, so a tag is never longer than the
// distance from its '<' to the next one; a tag with more attributes than
// allowed needs at least this distance.
constexpr std::size_t ShortestBreach = (MaxAttributesPerElement + 1) * ShortestAttribute;

// What a scan reads of the start tags: every one, following the namespace
// declarations in scope; or only those long enough to carry more attributes
// than allowed, each on its own.
enum class TScan { EveryTag, LongTagsOnly };

class TScanner {
public:
    TScanner(std::string_view text, TScan scan) : FText(text), FScan(scan) {}

    // The first start tag beyond a limit among those the scan reads.
    std::optional<TStartTagBreach> Run()
    {
        while (true) {
            const std::size_t open = FText.find('<', FPos);
            if (open == std::string_view::npos)
                return std::nullopt;
            FPos = open;
            const char next = open + 1 < FText.size() ? FText[open + 1] : '\0';
            bool more = true;
            if (next == '!') {
                const std::string_view rest = FText.substr(open);
                if (rest.starts_with("<!--"))
                    more = SkipPast("-->", 4);
                else if (rest.starts_with("<![CDATA["))
                    more = SkipPast("]]>", 9);
                else
                    return std::nullopt; // a document type declaration, or worse
            } else if (next == '?') {
                more = SkipPast("?>", 2);
            } else if (next == '/') {
                more = EndTag();
            } else if (FScan == TScan::LongTagsOnly && SkippedShortTag(open)) {
                // too short to matter: read on from the next '<'
            } else if (auto breach = StartTag(more)) {
                return breach;
            }
            if (!more)
                return std::nullopt;
        }
    }

private:
    // Moves to the next '<' when the start tag at `open` is too short to
    // carry more attributes than allowed; false, and nothing moved, when not.
    bool SkippedShortTag(std::size_t open)
    {
        const std::size_t next = std::min(FText.find('<', open + 1), FText.size());
        if (next - open >= ShortestBreach)
            return false;
        FPos = next;
        return true;
    }

    bool SkipPast(std::string_view end, std::size_t from)
    {
        const std::size_t at = FText.find(end, FPos + from);
        if (at == std::string_view::npos)
            return false;
        FPos = at + end.size();
        return true;
    }

    bool EndTag()
    {
        if (!FDeclarations.empty()) {
            FInScope -= FDeclarations.back();
            FDeclarations.pop_back();
        }
        return SkipPast(">", 2);
    }

    void SkipBlanks()
    {
        while (FPos < FText.size() && IsBlank(FText[FPos]))
            ++FPos;
    }

    TStartTagBreach Breach(std::size_t tagStart, const char* text, std::size_t limit) const
    {
        const std::string_view before = FText.substr(0, tagStart);
        return {Format(text, {static_cast<std::int64_t>(limit)}),
                1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'))};
    }

    // Reads the start tag at FPos. `more` becomes false where the parser
    // would stop with an error inside the tag: nothing after it is read.
    std::optional<TStartTagBreach> StartTag(bool& more)
    {
        const std::size_t tagStart = FPos++;
        while (FPos < FText.size() && !ElementNameEnds[static_cast<unsigned char>(FText[FPos])])
            ++FPos;
        std::size_t attributes = 0;
        std::size_t declarations = 0;
        while (true) {
            SkipBlanks();
            if (FPos >= FText.size()) {
                more = false;
                return std::nullopt;
            }
            if (FText[FPos] == '>') {
                ++FPos;
                if (FScan == TScan::EveryTag) {
                    FDeclarations.push_back(declarations);
                    FInScope += declarations;
                }
                return std::nullopt;
            }
            if (FText.substr(FPos).starts_with("/>")) {
                FPos += 2;
                return std::nullopt;
            }
            const std::size_t nameStart = FPos;
            while (FPos < FText.size() && !AttributeNameEnds[static_cast<unsigned char>(FText[FPos])])
                ++FPos;
            const std::string_view name = FText.substr(nameStart, FPos - nameStart);
            SkipBlanks();
            if (name.empty() || FPos >= FText.size() || FText[FPos] != '=') {
                more = false;
                return std::nullopt;
            }
            ++FPos;
            SkipBlanks();
            if (FPos >= FText.size() || (FText[FPos] != '"' && FText[FPos] != '\'')) {
                more = false;
                return std::nullopt;
            }
            const std::size_t close = FText.find(FText[FPos], FPos + 1);
            if (close == std::string_view::npos) {
                more = false;
                return std::nullopt;
            }
            FPos = close + 1;
            if (++attributes > MaxAttributesPerElement)
                return Breach(tagStart, texts::TooManyAttributes, MaxAttributesPerElement);
            if (IsNamespaceDeclaration(name)) {
                ++declarations;
                if (FInScope + declarations > MaxNamespaceDeclarationsInScope)
                    return Breach(tagStart, texts::TooManyNamespaceDeclarations, MaxNamespaceDeclarationsInScope);
            }
        }
    }

    std::string_view FText;
    TScan FScan;
    std::size_t FPos = 0;
    // The namespace declarations of each open element, and their sum.
    std::vector<std::size_t> FDeclarations;
    std::size_t FInScope = 0;
};

// Whether every stretch of `text` as long as the shortest breach holds a
// '<': then no start tag can be long enough. Looks at one '<' in every
// stretch of half that length, so that two '<' further apart than the
// shortest breach always leave a whole stretch without one between them.
bool MarkupIsDense(std::string_view text)
{
    constexpr std::size_t Stretch = ShortestBreach / 2;
    for (std::size_t at = 0; at + Stretch <= text.size(); at += Stretch) {
        if (text.substr(at, Stretch).find('<') == std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

std::optional<TStartTagBreach> FindStartTagBreach(std::string_view text)
{
    // Nearly every document is done with after a glance at each stretch;
    // one with long stretches between markup is searched for long start
    // tags; and only one with a tag beyond the limit is read again, tag by
    // tag, to find what the parser meets first.
    if (MarkupIsDense(text) || !TScanner(text, TScan::LongTagsOnly).Run())
        return std::nullopt;
    return TScanner(text, TScan::EveryTag).Run();
}

} // namespace soap
