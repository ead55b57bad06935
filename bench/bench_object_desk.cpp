// The object browser's "User Objects" tab with 50,000 pushpins of one profile, spread over 15
// icons (the map's user categories of pushpins go by style): how long the tab takes to list them
// when the user picks the profile, and to sort them by name when the user clicks the column's
// header. The goal is a figure, not a peer: under 200 ms each, on the offscreen platform.
//
// The pushpins are objects of a profile made here with the attributes a pushpin shows (name,
// description, icon file, font size, position), stored in the application's object store as the
// program stores them.
//
// There is no peer: the goal is a figure a user waits for.

#include "bench/ratio_reporter.h"
#include "bss/an_application.h"
#include "kanagom/attribute.h"
#include "kanagom/profile.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"
#include "objectdesk/result_user.h"
#include "objectdesk/ufo_sys.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr unsigned kPushpins = 50000;
constexpr unsigned kIcons = 15;

const kanagom::_attr_dscr kPushpinRows[] = {
    {"name", kanagom::atWstring, L"Name", nullptr, 64, nullptr, true, nullptr, true},
    {"description", kanagom::atWstring, L"Description", nullptr, 256, nullptr, true, nullptr, true},
    {"icon_file_path", kanagom::atFilePath, L"Icon", nullptr, -1, nullptr, true, nullptr, true},
    {"font_size", kanagom::atUint, L"Font size", nullptr, -1, nullptr, true, L"10", true},
    {"position", kanagom::atCoord, nullptr, nullptr, -1, nullptr, false, nullptr, true},
    {nullptr, kanagom::atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

class PushpinProfile : public kanagom::profile {
public:
    explicit PushpinProfile(kanagom::tube* base) : profile(base)
    {
        parse_dscr(kPushpinRows, nullptr, true);
        setUserName(L"Pushpins");
    }
    std::string name() const override { return "user_entity_icon_and_text"; }
    bool actionDo(int, const kanagom::attrSet*) override { return false; }
    bool actionDo(kanagom::usrObject&, int, const kanagom::attrSet*) override { return false; }
    bool actIsEnabled(kanagom::usrObject&, int) const override { return false; }
};

class BenchApplication : public bss::AnApplication {
public:
    BenchApplication() : AnApplication(s_noArguments, nullptr) {}
    void populateActionList(const QString&, QStringList&) override {}
    void populateActionList(const QString&, QWidget*) override {}
    void activateDefaultAction(const QString&) override {}

private:
    static int s_noArguments;
};
int BenchApplication::s_noArguments = 0;

// The application with its pushpins and the object browser's tab listing their profile.
struct Desk {
    Desk() : profile(application.tube()), sys(application)
    {
        std::mt19937 random(20240607);
        unsigned first = 0;
        for (unsigned i = 0; i < kPushpins; ++i) {
            kanagom::usrObject pin(&profile, 0);
            pin.attr("name") = L"Pushpin " + std::to_wstring(random() % 1000000);
            pin.attr("description") = L"placed on the " + std::to_wstring(i % 28 + 1) + L". day";
            pin.attr("icon_file_path").setValue(L"pin" + std::to_wstring(i % kIcons) + L".png", kanagom::atFilePath);
            pin.attr("font_size") = 8u + i % 5;
            application.tube()->insert(pin);
            if (i == 0)
                first = pin.attrc("_id").value(0u);
        }
        sys.init();
        tab().resize(1200, 600);
        tab().show();
        // The profile's owner announces a new pushpin; the tab then lists the profile.
        tab().userObjectChanged(profile.name(), first, true, false);
    }
    ~Desk()
    {
        sys.free();
        kanagom::usrObjectLoose all;
        all.attr("_profile") = profile.name();
        application.tube()->erase(all);
    }
    ResultUser& tab() { return *sys.userObjectsTab(); }
    QTreeWidgetItem& profileRow() { return *tab().m_pUserObjectsGroupsTreeWidget->topLevelItem(0); }

    BenchApplication application;
    PushpinProfile profile;
    UfoSys sys;
};

Desk& desk()
{
    // Freed at the end of the run, while the application that owns its widgets still lives.
    static std::unique_ptr<Desk> instance = [] {
        orbisk::bench::atEnd().push_back([] { instance.reset(); });
        return std::make_unique<Desk>();
    }();
    return *instance;
}

// Picking the profile lists every pushpin.
void BM_FillTab(benchmark::State& state)
{
    Desk& d = desk();
    for (auto _ : state) {
        d.tab().m_pUserObjectsGroupsTreeWidget->clearSelection();
        d.profileRow().setSelected(true);
        QApplication::processEvents();
    }
    state.counters["rows"] = d.tab().m_pUserObjectsTreeWidget->topLevelItemCount();
}

// A click on the name column's header sorts the list the other way round.
void BM_SortByName(benchmark::State& state)
{
    Desk& d = desk();
    if (d.tab().m_pUserObjectsTreeWidget->topLevelItemCount() == 0) {
        d.profileRow().setSelected(true);
        QApplication::processEvents();
    }
    QTreeWidget& list = *d.tab().m_pUserObjectsTreeWidget;
    Qt::SortOrder order = Qt::DescendingOrder;
    for (auto _ : state) {
        list.sortByColumn(0, order);
        QApplication::processEvents();
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    state.counters["rows"] = list.topLevelItemCount();
}

BENCHMARK(BM_FillTab)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    orbisk::bench::RatioReporter reporter(std::vector<orbisk::bench::RatioPair>{});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nCPU median over the repetitions and its spread (wall beside; goal: under 200 ms each):\n";
    reporter.printFigures(std::cout);
    for (const auto& hook : orbisk::bench::atEnd())
        hook();
    benchmark::Shutdown();
    return 0;
}
