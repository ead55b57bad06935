// Highlighting 100,000 map entities over 50 categories: one highlight with the entities grouped
// by category, started, filled from one source and ended (set_data, show with the category
// bookkeeping, the model parameters and the zoom), then erased untimed. The map content is a
// fake "EffectorMeat" that only counts the entities it is handed.
// Baseline: the same entities grouped by hand into one batch per category and handed straight
// to the same fake, without objects, records or bookkeeping: the floor of the work.
// Goal: Highlight_Profile under 200 ms, with one set_highlight_entities per category.
//
// No outside program does this work; the baseline is its floor (the same fake handed the same
// batches with no bookkeeping), stronger than any honest peer could be.

#include "kanagom/attribute.h"
#include "kanagom/effector_meat.h"
#include "kanagom/highlights_profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object_loose.h"
#include "kanagom/whole_simple.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr unsigned kEntities = 100000;
constexpr unsigned kCategories = 50;

class CountingMeat : public effectors::EffectorMeat {
public:
    unsigned m_batches = 0;
    unsigned m_entities = 0;
    unsigned m_next = 1;

    bool highlightBatch(const Entities& e)
    {
        ++m_batches;
        m_entities += static_cast<unsigned>(e.size());
        return true;
    }

protected:
    bool _unused_id(unsigned& category) override { return category = m_next++, true; }
    bool _count_entity(unsigned, unsigned&) override { return false; }
    bool _block_redraw(bool) override { return true; }
    bool _add_entity_pict(unsigned, unsigned, const TmPoint<int>&) override { return true; }
    bool _add_entity_line(unsigned, unsigned, const Points&) override { return true; }
    bool _add_entity_area(unsigned, unsigned, const Points&) override { return true; }
    bool _add_entity_text(unsigned, unsigned, const TmPoint<int>&, const std::wstring&) override { return true; }
    bool _add_entities_pict(unsigned, const Numbers&, const Points&) override { return true; }
    bool _add_entities_text(unsigned, const Numbers&, const Points&, const std::vector<std::wstring>&) override
    {
        return true;
    }
    bool _remove_entity(unsigned, unsigned) override { return true; }
    bool _remove_entities(unsigned, const Numbers&) override { return true; }
    bool _add_category(unsigned, unsigned) override { return true; }
    bool _remove_category(unsigned) override { return true; }
    bool _set_model_param(unsigned, unsigned, const char*, const wchar_t*) override { return true; }
    bool _model_param(unsigned, unsigned, const char*, std::wstring&) override { return false; }
    bool _set_highlight_entities(unsigned, const Entities& e) override { return highlightBatch(e); }
    bool _set_highlight_route(unsigned, const Entities&, unsigned, unsigned, const Points&, const Points&) override
    {
        return true;
    }
    bool _reset_highlight_entities(unsigned, const Entities&) override { return true; }
    bool _reset_highlight_route(unsigned) override { return true; }
    bool _crop_highlight_route(unsigned, unsigned) override { return true; }
    bool _show_highlight(unsigned, bool, bool, bool) override { return true; }
    bool _show_highlight_partial(unsigned, bool, bool, bool, const Entities&) override { return true; }
};

std::vector<MpvIds> entities()
{
    std::vector<MpvIds> out;
    out.reserve(kEntities);
    for (unsigned i = 0; i < kEntities; ++i) {
        const unsigned category = i / (kEntities / kCategories) + 2;
        out.emplace_back(category, 1, i % 64, i);
    }
    return out;
}

void Highlight_Profile(benchmark::State& state)
{
    const std::vector<MpvIds> source = entities();
    kanagom::wholeSimple whole;
    CountingMeat meat;
    kanagom::tube store;
    store.registerEffector(&whole);
    store.registerEffector(&meat);
    HighlightsProfile profile(&store);
    for (auto _ : state) {
        meat.m_batches = meat.m_entities = 0;
        const unsigned id = profile.highlightStart(L"bench", L"all", L"#FF8000", true, true, true, false);
        profile.highlight(L"source", source, id);
        profile.highlightEnd(id);
        state.PauseTiming();
        if (meat.m_batches != kCategories || meat.m_entities != kEntities)
            state.SkipWithError("not one batch per category");
        store.erase(kanagom::usrObjectLoose());
        state.ResumeTiming();
    }
    state.counters["batches"] = meat.m_batches;
}

void Highlight_DirectBatches(benchmark::State& state)
{
    const std::vector<MpvIds> source = entities();
    CountingMeat meat;
    const int code = meat.opCode("set_highlight_entities");
    for (auto _ : state) {
        meat.m_batches = meat.m_entities = 0;
        std::vector<MpvIds> batch;
        kanagom::_posCursor* cursor = nullptr;
        for (std::size_t i = 0; i < source.size(); ++i) {
            batch.push_back(source[i]);
            if (i + 1 == source.size() || source[i + 1].m_category != source[i].m_category) {
                const kanagom::attribute category(unsigned(source[i].m_category));
                const kanagom::attribute list(batch);
                meat.operation(code, cursor, {&category, &list}, {});
                batch.clear();
            }
        }
        benchmark::DoNotOptimize(meat.m_entities);
    }
    state.counters["batches"] = meat.m_batches;
}

} // namespace

BENCHMARK(Highlight_Profile)->Unit(benchmark::kMillisecond);
BENCHMARK(Highlight_DirectBatches)->Unit(benchmark::kMillisecond);

// The pairs whose ours / peer lines the shared main prints.
[[maybe_unused]] const bool kRatios =
    orbisk::bench::addRatio("Profile vs direct batches", "Highlight_Profile", "Highlight_DirectBatches");
