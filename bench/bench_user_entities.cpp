// Opening a map that holds 50,000 pushpins (icon-and-text objects in 10 icon files and 5 label
// styles): the pushpin profile's mapOpened gives every object its picture and text categories
// and entity numbers, then hands the entities to the map category by category in batches of
// 10,000 objects. The map content is the fake map of the profile tests (tests/profiles/), which
// keeps the categories and the entities it is handed, so the map engine's own work is left out.
// Closing the map again is untimed.
// Baseline: the same pushpins as plain records, their categories and numbers found with the same
// style tables by hand and the same batches handed straight to the same fake, without objects,
// the object store or the profile: the floor of the work.
// Goal: Open_PushpinProfile under 1 s.
//
// No outside program opens these maps; the baseline is the floor of the same work, stronger than any
// honest peer could be.

#include "kanagom/attribute.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"
#include "profiles/user_entity_icon_and_text_profile.h"
#include "ratio_reporter.h"
#include "tests/profiles/fake_map.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using profiles_test::FakeMap;

constexpr unsigned kPushpins = 50000;
constexpr unsigned kIcons = 10;
constexpr unsigned kLabelStyles = 5;

unsigned entitiesOn(const FakeMap& map)
{
    unsigned count = 0;
    for (const auto& [id, category] : map.m_categories)
        count += static_cast<unsigned>(category.m_entities.size());
    return count;
}

struct Pushpin {
    std::wstring m_icon;
    unsigned m_fontSize;
    TmPoint<int> m_position;
    std::wstring m_name;
};

std::vector<Pushpin> pushpins()
{
    std::vector<Pushpin> out;
    out.reserve(kPushpins);
    for (unsigned i = 0; i < kPushpins; ++i)
        out.push_back({L"pin" + std::to_wstring(i % kIcons) + L".ico", 10 + i % kLabelStyles,
                       TmPoint<int>(static_cast<int>(i * 37 % 3600000), static_cast<int>(i * 91 % 1800000)),
                       L"Pushpin " + std::to_wstring(i)});
    return out;
}

void Open_PushpinProfile(benchmark::State& state)
{
    profiles_test::Store store;
    UserEntityIconAndTextProfile profile(&store.m_tube, nullptr);
    // Made with the map closed, as saved pushpins are read before a map opens.
    store.closeMap();
    for (const Pushpin& pin : pushpins()) {
        kanagom::usrObjectLoose loose;
        loose.attr("icon_file_path").setValue(pin.m_icon, kanagom::atFilePath);
        loose.attr("font_size") = pin.m_fontSize;
        loose.attr("position") = pin.m_position;
        loose.attr("name") = pin.m_name;
        store.m_tube.insert(kanagom::usrObject(loose, &profile));
    }
    FakeMap& map = store.m_map;
    for (auto _ : state) {
        map.m_log.clear();
        store.openMap();
        profile.mapOpened();
        state.PauseTiming();
        if (entitiesOn(map) != 2 * kPushpins)
            state.SkipWithError("not every pushpin drawn");
        state.counters["batches"] = static_cast<double>(map.logged("add_entities_").size());
        profile.mapClosed();
        store.closeMap();
        state.ResumeTiming();
    }
    store.m_tube.erase(kanagom::usrObjectLoose());
}

// The same categories, numbers and batches, from plain records straight to the fake.
void Open_DirectBatches(benchmark::State& state)
{
    const std::vector<Pushpin> pins = pushpins();
    FakeMap map;
    effectors::EffectorMeat& meat = map.meat();
    const int unusedId = meat.opCode("unused_id");
    const int addCategory = meat.opCode("add_category");
    const int addPictures = meat.opCode("add_entities_pict");
    const int addTexts = meat.opCode("add_entities_text");
    for (auto _ : state) {
        map.m_log.clear();
        kanagom::_posCursor* cursor = nullptr;
        std::map<std::wstring, unsigned> iconCategories;
        std::map<unsigned, unsigned> textCategories;
        std::map<unsigned, unsigned> lastNumber;
        const auto categoryOf = [&](auto& table, const auto& key, unsigned meaning) {
            const auto found = table.find(key);
            if (found != table.end())
                return found->second;
            kanagom::attribute id(kanagom::atUint);
            meat.operation(unusedId, cursor, {}, {&id});
            const kanagom::attribute kind(meaning);
            meat.operation(addCategory, cursor, {&id, &kind}, {});
            return table[key] = id.value(0u);
        };
        for (std::size_t first = 0; first < pins.size(); first += 10000) {
            struct Batch {
                std::vector<unsigned> m_numbers;
                std::vector<TmPoint<int>> m_points;
                std::vector<std::wstring> m_labels;
            };
            std::map<unsigned, Batch> batches;
            for (std::size_t i = first; i < std::min<std::size_t>(first + 10000, pins.size()); ++i) {
                const Pushpin& pin = pins[i];
                const unsigned icon = categoryOf(iconCategories, pin.m_icon, 2);
                const unsigned text = categoryOf(textCategories, pin.m_fontSize, 1);
                Batch& pictures = batches[icon];
                pictures.m_numbers.push_back(++lastNumber[icon]);
                pictures.m_points.push_back(pin.m_position);
                Batch& labels = batches[text];
                labels.m_numbers.push_back(++lastNumber[text]);
                labels.m_points.push_back(pin.m_position);
                labels.m_labels.push_back(pin.m_name);
            }
            for (const auto& [category, batch] : batches) {
                const kanagom::attribute id(category);
                const kanagom::attribute numbers(batch.m_numbers);
                const kanagom::attribute points(batch.m_points);
                if (batch.m_labels.empty()) {
                    meat.operation(addPictures, cursor, {&id, &numbers, &points}, {});
                } else {
                    const kanagom::attribute labels(batch.m_labels);
                    meat.operation(addTexts, cursor, {&id, &numbers, &points, &labels}, {});
                }
            }
        }
        state.PauseTiming();
        if (entitiesOn(map) != 2 * kPushpins)
            state.SkipWithError("not every pushpin drawn");
        state.counters["batches"] = static_cast<double>(map.logged("add_entities_").size());
        map.m_categories.clear();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(Open_PushpinProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_DirectBatches)->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Profile vs direct batches", "Open_PushpinProfile", "Open_DirectBatches");
