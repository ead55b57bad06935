// Recipes and coordinate texts come from the user's settings and the go-to dialog: any recipe must
// build a chain (or none) and any texts must convert, or fail, without harm.
//
// Input: the recipe, a line break, the first coordinate text, a line break, the second text.

#include "common/convertor/coordinator.h"
#include "common/geometry/point_array.h"
#include "common/unicode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t firstBreak = input.find('\n');
    const std::string recipe(input.substr(0, firstBreak));
    std::string_view rest = firstBreak == std::string_view::npos ? std::string_view() : input.substr(firstBreak + 1);
    const std::size_t secondBreak = rest.find('\n');
    const std::wstring first = velm::unicode::fromUtf8(rest.substr(0, secondBreak));
    const std::wstring second =
        velm::unicode::fromUtf8(secondBreak == std::string_view::npos ? std::string_view() : rest.substr(secondBreak + 1));

    convertor::Coordinator coordinator;
    coordinator.setCalculateRecipe(recipe.c_str());
    geometry::PointArray points;
    const TmPoint<int> samples[] = {TmPoint<int>(0, 0), TmPoint<int>(51912000, 180300000),
                                    TmPoint<int>(-648000000, -324000000), TmPoint<int>::invalid(),
                                    TmPoint<int>(-2147483647 - 1, 2147483647)};
    points.append(samples, 5);
    for (const convertor::CalculateModeValue form :
         {convertor::TextFormNumbers, convertor::TextFormShort, convertor::TextFormLong, convertor::TextFormNone}) {
        coordinator.setCalculateMode(convertor::CalculateTextForm, form);
        std::wstring a, b;
        for (const TmPoint<int>& p : samples) {
            coordinator.recalculateF(p.x, p.y, a, b);
            coordinator.recalculateF(p.x, p.y, a);
        }
        coordinator.recalculateB(first.c_str(), second.c_str(), a, b);
        coordinator.recalculateB(1e300, -1e-300, a, b);
    }
    coordinator.projectF(points, dmArea);
    coordinator.projectB(points, dmArea);
    coordinator.envelopeBorderF(TmRect<int>(-36000000, 180000000, 36000000, 216000000));
    coordinator.envelopeBorderB(TmRect<int>(-1000000, -1000000, 1000000, 1000000));
    return 0;
}
