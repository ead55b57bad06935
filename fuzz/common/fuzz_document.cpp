// Documents are read from files that people edit and other programs write: whatever the bytes (a
// byte-order mark or none, broken UTF-8, a foreign encoding declared), reading one from its file
// gives a tree or nothing, and a tree that is read is the one its decoded text parses to.

#include "common/filedriver/file_op.h"
#include "common/xml_node.h"
#include "common/xpath_node.h"
#include "fuzz/tie/fuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring path = orbisk::fuzz::inputFile(data, size, "document.xml");
    const beacon::XPathNode document(path.c_str(), beacon::XPathNode::FromFile);
    if (!document.initialized())
        return 0;
    const std::wstring text = filedriver::FileOp::fileReadText(path);
    XMLNode::ParseResult result;
    const XMLNode again = XMLNode::parse(text, &result);
    if (result.code != XMLNode::Success || again.toText() != document.toText())
        __builtin_trap();
    document.evaluate(L"/*/*");
    return 0;
}
