// Opening a map that holds 50,000 pushpins (icon-and-text objects in 10 icon files and 5 label
// styles): the pushpin profile's mapOpened gives every object its picture and text categories
// and entity numbers, then hands the entities to the map category by category in batches of
// 10,000 objects. The map content is a fake "EffectorMeat" and "EffectorFind" that only keeps
// the kind of each category and counts the entities it is handed, so the map engine's own work
// is left out. Closing the map again is untimed.
// Baseline: the same pushpins as plain records, their categories and numbers found with the same
// style tables by hand and the same batches handed straight to the same fake, without objects,
// the object store or the profile: the floor of the work.
// Goal: Open_PushpinProfile under 1 s.

#include "kanagom/attribute.h"
#include "kanagom/effector_find.h"
#include "kanagom/effector_meat.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"
#include "kanagom/whole_simple.h"
#include "profiles/user_entity_icon_and_text_profile.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPushpins = 50000;
constexpr unsigned kIcons = 10;
constexpr unsigned kLabelStyles = 5;

struct MapCounts {
    std::map<unsigned, unsigned> m_meaning;
    unsigned m_next = 1;
    unsigned m_batches = 0;
    unsigned m_entities = 0;
};

class CountingMeat : public effectors::EffectorMeat {
public:
    explicit CountingMeat(MapCounts& counts) : m_counts(counts) {}

protected:
    bool counted(const Numbers& entities)
    {
        ++m_counts.m_batches;
        m_counts.m_entities += static_cast<unsigned>(entities.size());
        return true;
    }
    bool _unused_id(unsigned& category) override { return category = m_counts.m_next++, true; }
    bool _count_entity(unsigned, unsigned&) override { return false; }
    bool _block_redraw(bool) override { return true; }
    bool _add_entity_pict(unsigned, unsigned, const TmPoint<int>&) override { return ++m_counts.m_entities, true; }
    bool _add_entity_line(unsigned, unsigned, const Points&) override { return true; }
    bool _add_entity_area(unsigned, unsigned, const Points&) override { return true; }
    bool _add_entity_text(unsigned, unsigned, const TmPoint<int>&, const std::wstring&) override
    {
        return ++m_counts.m_entities, true;
    }
    bool _add_entities_pict(unsigned, const Numbers& e, const Points&) override { return counted(e); }
    bool _add_entities_text(unsigned, const Numbers& e, const Points&, const std::vector<std::wstring>&) override
    {
        return counted(e);
    }
    bool _remove_entity(unsigned, unsigned) override { return true; }
    bool _remove_entities(unsigned, const Numbers&) override { return true; }
    bool _add_category(unsigned c, unsigned meaning) override { return m_counts.m_meaning[c] = meaning, true; }
    bool _remove_category(unsigned c) override { return m_counts.m_meaning.erase(c), true; }
    bool _set_model_param(unsigned, unsigned, const char*, const wchar_t*) override { return true; }
    bool _model_param(unsigned, unsigned, const char*, std::wstring&) override { return false; }
    bool _set_highlight_entities(unsigned, const Entities&) override { return true; }
    bool _set_highlight_route(unsigned, const Entities&, unsigned, unsigned, const Points&, const Points&) override
    {
        return true;
    }
    bool _reset_highlight_entities(unsigned, const Entities&) override { return true; }
    bool _reset_highlight_route(unsigned) override { return true; }
    bool _crop_highlight_route(unsigned, unsigned) override { return true; }
    bool _show_highlight(unsigned, bool, bool, bool) override { return true; }
    bool _show_highlight_partial(unsigned, bool, bool, bool, const Entities&) override { return true; }

private:
    MapCounts& m_counts;
};

class CountingFind : public effectors::EffectorFind {
public:
    explicit CountingFind(MapCounts& counts) : m_counts(counts) {}

protected:
    bool _data_meaning(unsigned category, unsigned& meaning) override
    {
        const auto found = m_counts.m_meaning.find(category);
        return found != m_counts.m_meaning.end() && (meaning = found->second, true);
    }
    bool _entity_extend(const MpvIds&, MpvIdsEx&) override { return false; }
    bool _entity_points(const MpvIds&, std::vector<TmPoint<int>>&) override { return false; }
    bool _find_nearest(unsigned, std::uint16_t, const TmPoint<int>&, unsigned, unsigned,
                       std::vector<unsigned>&) override
    {
        return false;
    }

private:
    MapCounts& m_counts;
};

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
    MapCounts counts;
    CountingMeat meat(counts);
    CountingFind find(counts);
    kanagom::wholeSimple whole;
    kanagom::tube store;
    store.registerEffector(&whole);
    UserEntityIconAndTextProfile profile(&store, nullptr);
    // Made with the map closed, as saved pushpins are read before a map opens.
    for (const Pushpin& pin : pushpins()) {
        kanagom::usrObjectLoose loose;
        loose.attr("icon_file_path").setValue(pin.m_icon, kanagom::atFilePath);
        loose.attr("font_size") = pin.m_fontSize;
        loose.attr("position") = pin.m_position;
        loose.attr("name") = pin.m_name;
        store.insert(kanagom::usrObject(loose, &profile));
    }
    for (auto _ : state) {
        counts.m_batches = counts.m_entities = 0;
        store.registerEffector(&meat);
        store.registerEffector(&find);
        profile.mapOpened();
        state.PauseTiming();
        if (counts.m_entities != 2 * kPushpins)
            state.SkipWithError("not every pushpin drawn");
        state.counters["batches"] = counts.m_batches;
        profile.mapClosed();
        store.releaseEffector(&meat);
        store.releaseEffector(&find);
        state.ResumeTiming();
    }
    store.erase(kanagom::usrObjectLoose());
}

// The same categories, numbers and batches, from plain records straight to the fake.
void Open_DirectBatches(benchmark::State& state)
{
    const std::vector<Pushpin> pins = pushpins();
    MapCounts counts;
    CountingMeat meat(counts);
    const int unusedId = meat.opCode("unused_id");
    const int addCategory = meat.opCode("add_category");
    const int addPictures = meat.opCode("add_entities_pict");
    const int addTexts = meat.opCode("add_entities_text");
    for (auto _ : state) {
        counts.m_batches = counts.m_entities = 0;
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
        benchmark::DoNotOptimize(counts.m_entities);
        state.counters["batches"] = counts.m_batches;
        counts.m_meaning.clear();
    }
}

} // namespace

BENCHMARK(Open_PushpinProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_DirectBatches)->Unit(benchmark::kMillisecond);
