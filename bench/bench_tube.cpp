// The object store with 100,000 user objects, half of each of two profiles, inserted in turn:
//   - FetchById: finding one object by its "_id" (a different object each time);
//   - EraseProfile: erasing the 50,000 objects of one profile (the store is rebuilt, untimed,
//     before each run);
//   - ApplyAll: running a profile action on every object.
// Baseline: the same objects in a std::unordered_map keyed by identifier (reserved), found with
// find, erased with erase_if on the profile name, and walked to run the same action.
// Goals: EraseProfile under 100 ms; FetchById within 5x of the hash map.
//
// The hash map is the strongest honest form of the same store: reserved beforehand, found in one
// probe, erased in one pass.

#include "kanagom/attribute.h"
#include "kanagom/profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"
#include "kanagom/whole_simple.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace kanagom;

namespace {

constexpr unsigned kObjects = 100000;

const _attr_dscr kRows[] = {
    {"size", atUint, L"Size", nullptr, -1, nullptr, true, L"3", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};
const _action_dscr kActions[] = {
    {"touch", nullptr, L"Touch", nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Counts the objects it touches.
class BenchProfile : public profile {
public:
    BenchProfile(std::string name, tube* base) : profile(base), m_name(std::move(name))
    {
        parse_dscr(kRows, kActions, false);
    }
    std::string name() const override { return m_name; }
    bool actionDo(int, const attrSet*) override { return false; }
    bool actionDo(usrObject&, int action, const attrSet*) override { return action == 0 && ++m_touched > 0; }
    bool actIsEnabled(usrObject&, int) const override { return true; }

    unsigned m_touched = 0;

private:
    std::string m_name;
};

struct Fixture {
    Fixture()
    {
        store.registerEffector(&storage);
        ids.reserve(kObjects);
        for (unsigned i = 0; i < kObjects; ++i) {
            usrObject object(i % 2 ? &second : &first, 0);
            ids.push_back(object.attrc("_id").value(0u));
            store.insert(object);
        }
    }
    ~Fixture() { store.erase(usrObjectLoose()); }

    tube store;
    BenchProfile first{"first", &store};
    BenchProfile second{"second", &store};
    wholeSimple storage;
    std::vector<unsigned> ids;
};

struct MapFixture {
    MapFixture()
    {
        objects.reserve(kObjects);
        ids.reserve(kObjects);
        for (unsigned i = 0; i < kObjects; ++i) {
            usrObject object(i % 2 ? &second : &first, 0);
            ids.push_back(object.attrc("_id").value(0u));
            objects.emplace(ids.back(), object);
        }
    }
    ~MapFixture() { objects.clear(); }

    BenchProfile first{"first", nullptr};
    BenchProfile second{"second", nullptr};
    std::unordered_map<unsigned, usrObject> objects;
    std::vector<unsigned> ids;
};

// Spreads the probes over the whole store.
unsigned probe(std::size_t i)
{
    return static_cast<unsigned>((i * 7919) % kObjects);
}

void FetchById_Tube(benchmark::State& state)
{
    Fixture fixture;
    usrObjectLoose filter;
    attribute& id = filter.attr("_id");
    std::size_t i = 0;
    for (auto _ : state) {
        id = fixture.ids[probe(i++)];
        benchmark::DoNotOptimize(fixture.store.fetch(filter));
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()));
}

void FetchById_HashMap(benchmark::State& state)
{
    MapFixture fixture;
    std::size_t i = 0;
    for (auto _ : state) {
        std::vector<usrObject> found;
        const auto at = fixture.objects.find(fixture.ids[probe(i++)]);
        if (at != fixture.objects.end())
            found.push_back(at->second);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()));
}

void EraseProfile_Tube(benchmark::State& state)
{
    usrObjectLoose filter;
    filter.attr("_profile") = "first";
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(fixture->store.erase(filter));
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * kObjects / 2);
}

void EraseProfile_HashMap(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<MapFixture>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(std::erase_if(
            fixture->objects, [](const auto& entry) { return entry.second.attrc("_profile").value("") == "first"; }));
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * kObjects / 2);
}

void ApplyAll_Tube(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.store.apply("touch", nullptr));
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * kObjects);
}

void ApplyAll_HashMap(benchmark::State& state)
{
    MapFixture fixture;
    tube store; // the action needs a profile that works on a tube
    fixture.first.setBase(&store);
    fixture.second.setBase(&store);
    for (auto _ : state) {
        bool all = true;
        for (auto& [id, object] : fixture.objects)
            all = object.apply("touch", std::nothrow) && all;
        benchmark::DoNotOptimize(all);
    }
    fixture.objects.clear();
    state.SetItemsProcessed(static_cast<long long>(state.iterations()) * kObjects);
}

} // namespace

BENCHMARK(FetchById_Tube);
BENCHMARK(FetchById_HashMap);
BENCHMARK(EraseProfile_Tube)->Unit(benchmark::kMillisecond);
BENCHMARK(EraseProfile_HashMap)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyAll_Tube)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyAll_HashMap)->Unit(benchmark::kMillisecond);
