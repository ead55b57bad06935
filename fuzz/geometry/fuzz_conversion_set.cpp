// The user's own coordinate systems come from the settings document, which people edit by hand:
// any document must give a set of systems whose default is one of them, and every system's
// recipe must build a chain that converts, or fails, without harm.
//
// Input: the settings document as UTF-8 text.

#include "common/convertor/conversion_set.h"
#include "common/convertor/coordinator.h"
#include "common/unicode.h"
#include "common/xml_node.h"
#include "common/xpath_node.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// XPathNode wraps parsed trees only for its friends; a derived type reaches the same handle.
struct Document : beacon::XPathNode {
    explicit Document(const XMLNode& node) { static_cast<XMLNode&>(*this) = node; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = velm::unicode::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const XMLNode tree = XMLNode::parse(text, nullptr);
    if (tree.isNull())
        return 0;
    const Document document(tree);
    const convertor::ConversionSet systems(&document);
    if (!systems.defaultId().empty() && !systems.find(systems.defaultId()))
        __builtin_trap();
    int tried = 0;
    for (const auto& [id, system] : systems.entries()) {
        if (++tried > 8)
            break;
        convertor::Coordinator coordinator;
        coordinator.setCalculateRecipe(system.recipe().c_str());
        const TmRect<int>& area = system.boundary();
        std::wstring first, second, longitude, latitude;
        coordinator.recalculateF(area.x0 / 2.0 + area.x1 / 2.0, area.y0 / 2.0 + area.y1 / 2.0, first, second);
        coordinator.recalculateB(first.c_str(), second.c_str(), longitude, latitude);
    }
    return 0;
}
