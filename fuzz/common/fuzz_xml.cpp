// Configuration documents are text files people edit by hand: any bytes must parse without harm,
// any path must evaluate without harm, and a parsed tree written out must read back to the same
// text (when its names can be written back at all). The input's first line is a path; the rest is
// the document.

#include "common/unicode.h"
#include "common/xml_node.h"
#include "common/xpath_node.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// XPathNode wraps parsed trees only for its friends; a derived type reaches the same handle.
struct Document : beacon::XPathNode {
    explicit Document(const XMLNode& node) { static_cast<XMLNode&>(*this) = node; }
};

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Whether every element name reads back as that name after "<": a name typed after "< " may
// begin like other markup ("?", "/", "!") or be a clear-section opening ("PRE", "Script").
bool namesWriteBack(const XMLNode& top)
{
    std::vector<XMLNode> pending{top};
    while (!pending.empty()) {
        const XMLNode node = pending.back();
        pending.pop_back();
        const std::wstring_view name = node.name() ? node.name() : L"x";
        if (name.empty() || name.find_first_of(L"?/!") == 0 || name == L"PRE" || name == L"Script")
            return false;
        for (int i = 0; i < node.childCount(); ++i)
            pending.push_back(node.getChildNode(i));
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::wstring path = velm::unicode::fromUtf8(input.substr(0, lineEnd == std::string_view::npos ? 0 : lineEnd));
    const std::wstring text = velm::unicode::fromUtf8(lineEnd == std::string_view::npos ? input : input.substr(lineEnd + 1));

    XMLNode::ParseResult result;
    const XMLNode tree = XMLNode::parse(text, &result);
    check(tree.isNull() == (result.code > XMLNode::NoElement));
    if (tree.isNull())
        return 0;
    check(result.code == XMLNode::Success || (result.line >= 1 && result.column >= 1));

    const std::wstring written = tree.toText();
    if (result.code == XMLNode::Success && namesWriteBack(tree)) {
        XMLNode::ParseResult again;
        const XMLNode reread = XMLNode::parse(written, &again);
        if (again.code == XMLNode::Success)
            check(reread.toText() == written);
    }

    for (int i = 0; i < tree.contentCount(); ++i)
        tree.contentAt(i);

    const Document document(tree);
    const std::vector<beacon::XPathNode> selected = document.evaluate(path);
    for (std::size_t i = 0; i < selected.size() && i < 4; ++i) {
        selected[i].evaluate(L"..");
        selected[i].evaluate(path);
        selected[i].value();
    }
    return 0;
}
