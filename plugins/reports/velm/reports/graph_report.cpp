/*
 * Draws a speed or idling graph for each vehicle and each piece of the period, and links the
 * pictures into the page. The pieces are drawn one after another, but their PNG files are written
 * by workers while the next piece is drawn. The HTML of a piece waits in m_pending until its file
 * is done and leaves the queue from the front, so the page keeps the order of time whichever file
 * is finished first. The workers touch neither the stream nor the queue. The queue is emptied at
 * the end of each vehicle, before the next one's heading.
 */
#include "velm/reports/graph_report.h"

#include "ptolemaios/png_encoder.h"
#include "velm/graphs/idling_graph.h"
#include "velm/graphs/speed_graph.h"
#include "velm/reporter_velm.h"
#include "velm/settings.h"
#include "widgets/qt_date_time.h"

#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

namespace reporter_velm {

namespace {

// Width of a picture on the page in pixels; the link around it opens the file at full size.
constexpr int kShownWidth = 640;

// Pictures saved at once beside the one being drawn: one per spare core, while their pixels stay
// within this many bytes; none (each saved before the next is drawn) when one alone exceeds half.
constexpr qint64 kSavingBytes = 128LL * 1024 * 1024;

// A picture of 1920 x 1080 at 4 bytes a pixel takes 8294400 bytes, so 16 fit the limit; with 8
// threads the 7 spare cores decide. A size of 0, from a graph that was not drawn, is raised to 1
// to avoid a division by zero.
std::size_t savingAtOnce(qint64 pictureBytes)
{
    const qint64 cores = std::max(1, QThread::idealThreadCount() - 1);
    return static_cast<std::size_t>(std::min(cores, kSavingBytes / std::max<qint64>(1, pictureBytes)));
}

// The positions of each journey, private ones hidden.
std::vector<std::vector<vhl::VhlData>> positionsOf(const reporter::ReportedVehicle& vehicle,
                                                   const std::vector<vehicles::VehicleJourney>& journeys)
{
    std::vector<std::vector<vhl::VhlData>> positions;
    positions.reserve(journeys.size());
    for (const vehicles::VehicleJourney& journey : journeys)
        positions.push_back(vehicle.journeyPositions(journey, true));
    return positions;
}

// The graph drawn by one of the global pool's threads while this one waits. Painting from any other
// thread, the raster engine hands each large fill to that pool in pieces, waking its threads at every
// fill. The drawing waits in the pool's queue when its threads are busy (they may be, for a moment,
// after the last drawing ended): the pool's tasks are Qt's fills and these drawings, none of which
// waits for this thread.
QImage drawnInPool(AGraph& graph, int width, int height)
{
    std::promise<QImage> drawn;
    std::future<QImage> picture = drawn.get_future();
    // Must be called from outside the pool: a pool thread waiting here could hold the place its
    // own drawing needs. An exception may not leave a pool task, so it travels through the promise
    // and is thrown again by get.
    QThreadPool::globalInstance()->start([&] {
        try {
            drawn.set_value(graph.draw(width, height));
        } catch (...) {
            drawn.set_exception(std::current_exception());
        }
    });
    return picture.get();
}

} // namespace

GraphReport::GraphReport(ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName) {}

GraphReport::~GraphReport() = default;

unsigned GraphReport::speedAxisMaximum(unsigned maximalSpeed)
{
    // The next multiple of 10.1 above the speed, cut to a whole number: 130 gives 13 x 10.1 =
    // 131.3, so 131. A vehicle without journeys has 0 and still gets an axis up to 10.
    return static_cast<unsigned>(std::floor(maximalSpeed / 10.1 + 1) * 10.1);
}

bool GraphReport::generate(std::vector<reporter::ReportedVehicle> vehicles)
{
    Settings& s = settings();
    // Within a single day there is nothing to divide. This changes the report's settings
    // themselves, and pieces reads the new value.
    if (s.m_from.date() == s.m_to.date())
        s.m_graphResolution = 0;
    int count = 0;
    const std::vector<std::vector<vehicles::VehicleJourney>> period = periodJourneys(vehicles, count);
    createProgress(2 * count);
    setProgress(count);
    pump();
    if (!begin(false))
        return false;
    forEachVehicle(vehicles, [&](std::size_t v) { writeGraphs(vehicles[v], period[v]); });
    return finish();
}

std::vector<std::pair<QDateTime, QDateTime>> GraphReport::pieces() const
{
    const Settings& s = settings();
    const QDateTime from = s.m_from;
    const QDateTime to = s.m_to;
    const QDate first = from.date();
    const QDate last = to.date();
    std::vector<std::pair<QDateTime, QDateTime>> list;
    const QTime endOfDay(23, 59, 59);
    switch (s.m_graphResolution) {
    case 0:
        list.emplace_back(from, to);
        break;
    // From the 3rd 8:00 to the 5th 17:00 gives three pieces: the 3rd from 8:00, the whole 4th, and
    // the 5th until 17:00.
    case 1:
        for (QDate d = first; d <= last; d = d.addDays(1))
            list.emplace_back(d == first ? from : QDateTime(d, QTime(0, 0, 0)), d == last ? to : QDateTime(d, endOfDay));
        break;
    case 2: {
        const QTime w1 = s.m_graphDayFrom;
        const QTime w2 = s.m_graphDayTo;
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            if (d == first) {
                // The day's window was over before the period began, so the first day gets no
                // piece.
                if (w2 < from.time())
                    continue;
                list.emplace_back(std::max(from, QDateTime(d, w1)), QDateTime(d, d == last ? std::min(w2, to.time()) : w2));
            } else if (d == last) {
                list.emplace_back(QDateTime(d, w1), QDateTime(d, std::min(w2, to.time())));
            } else {
                list.emplace_back(QDateTime(d, w1), QDateTime(d, w2));
            }
        }
        break;
    }
    case 3: {
        // Weeks from Monday to Sunday: s runs over the Sundays from the one on or before the first day.
        const QDate s0 = first.addDays(-(first.dayOfWeek() % 7));
        // From Wednesday the 4th to Tuesday the 17th, s0 is Sunday the 1st and s1 Sunday the 22nd.
        // That makes three pieces: until the 8th, the 9th to the 15th, and from the 16th to the
        // period's end.
        const QDate s1 = last.addDays((7 - last.dayOfWeek()) % 7);
        for (QDate sunday = s0; sunday.addDays(7) <= s1; sunday = sunday.addDays(7)) {
            const bool lastWeek = sunday.addDays(7) == s1;
            const QDateTime start = sunday == s0 ? from : QDateTime(sunday.addDays(1), QTime(0, 0, 0));
            list.emplace_back(start, lastWeek ? to : QDateTime(sunday.addDays(7), endOfDay));
        }
        // The two Sundays coincide when the period is one single Sunday; the loop then gives
        // nothing.
        if (s0 == s1)
            list.emplace_back(from, to);
        break;
    }
    default:
        break;
    }
    return list;
}

void GraphReport::writeGraphs(const reporter::ReportedVehicle& vehicle,
                              const std::vector<vehicles::VehicleJourney>& period)
{
    const Settings& s = settings();
    std::wstring driver;
    vehicle.vehicleProperty(L"__DRIVER", nullptr, &driver);
    QVariant speedMaximum;
    // One maximum for the whole period, so that all pieces of a vehicle share the same scale. For
    // the other graph type the value stays unset.
    if (s.m_graphType == 0) {
        unsigned maximal = 0;
        for (const vehicles::VehicleJourney& journey : period)
            maximal = std::max(maximal, journey.speedMaximal());
        speedMaximum = speedAxisMaximum(maximal);
    }
    for (const auto& [start, end] : pieces()) {
        if (cancelled())
            break;
        writePiece(vehicle, start, end, QString::fromStdWString(driver), speedMaximum);
    }
    // Also runs after a cancel, and waits for every file still being written.
    writeSavedPieces(true);
}

void GraphReport::writeSavedPieces(bool wait)
{
    while (!m_pending.empty()) {
        PendingPiece& piece = m_pending.front();
        // Stops at the first unsaved piece even when later ones are done, which keeps the order. A
        // piece that was not drawn has no future to ask, so drawn must be tested first.
        if (piece.drawn && !wait && piece.saved.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        m_stream << "<p>&nbsp;</p>";
        if (piece.drawn && piece.saved.get())
            m_stream << piece.shown;
        else
            m_stream << "<p><b>" << QObject::tr("The graph could not be drawn.") << "</b></p>\n";
        m_pending.pop_front();
    }
}

std::vector<InputTimeline> GraphReport::inputChanges(const reporter::ReportedVehicle& vehicle,
                                                     const std::vector<vehicles::VehicleJourney>& journeys) const
{
    return inputChanges(positionsOf(vehicle, journeys));
}

std::vector<InputTimeline> GraphReport::inputChanges(const std::vector<std::vector<vhl::VhlData>>& positions) const
{
    const Settings& s = settings();
    const velm::DateTime from = velm::dateTimeQt2Velm(s.m_from);
    const velm::DateTime to = velm::dateTimeQt2Velm(s.m_to);
    // Any value but 1 reads the second input; writePiece does not ask when the setting is 0.
    const unsigned field = s.m_graphInput == 1 ? vhl::VhlData::StatusInput1 : vhl::VhlData::StatusInput2;
    std::vector<InputTimeline> timelines;
    for (const std::vector<vhl::VhlData>& journey : positions) {
        InputTimeline timeline;
        bool state = false;
        velm::DateTime last;
        for (const vhl::VhlData& position : journey) {
            const velm::DateTime at = moment(position);
            if (at < from || to < at)
                continue;
            const bool on = position.statusField(field) != 0;
            // The first time opens the timeline and is not a change. Off at 8:00, on at 8:05 and
            // 8:10, off at 8:20 and 8:30 gives an initial state of off and the times 8:00, 8:05,
            // 8:20, 8:30.
            if (timeline.changeTimes.empty()) {
                timeline.initialState = on;
                timeline.changeTimes.push_back(at);
            } else if (on != state) {
                timeline.changeTimes.push_back(at);
            }
            state = on;
            last = at;
        }
        // The journey's last position ends its timeline, so a state that never changed shows too.
        if (!timeline.changeTimes.empty() && last != timeline.changeTimes.back())
            timeline.changeTimes.push_back(last);
        // A journey without positions in the period still adds an empty timeline, so timelines and
        // journeys keep the same index.
        timelines.push_back(std::move(timeline));
    }
    return timelines;
}

void GraphReport::writePiece(const reporter::ReportedVehicle& vehicle, const QDateTime& start, const QDateTime& end,
                             const QString& driver, const QVariant& speedMaximum)
{
    const Settings& s = settings();
    std::vector<vehicles::VehicleJourney> journeys =
        vehicle.journeys(velm::dateTimeQt2Velm(start), velm::dateTimeQt2Velm(end), s.m_separator);
    filterJourneys(journeys);
    // The input's timelines and the speed graph read the same positions: they are read once.
    std::vector<std::vector<vhl::VhlData>> positions;
    std::vector<InputTimeline> timelines;
    if (s.m_graphInput != 0) {
        positions = positionsOf(vehicle, journeys);
        timelines = inputChanges(positions);
    }
    std::vector<SpeedMark> marks;
    if (s.m_graphType == 0 && s.m_markSpeed > 0)
        marks.push_back({QVariant(s.m_markSpeed), s.m_markColour, QObject::tr("Speed") + QLatin1Char(' ') + speedText(s.m_markSpeed)});
    std::unique_ptr<AGraph> graph;
    const QString name = QString::fromStdWString(vehicle.vehicleName());
    if (s.m_graphType == 0)
        graph = std::make_unique<SpeedGraph>(&journeys, &vehicle, start, end, name, driver, &units(), speedMaximum,
                                             std::move(marks), std::move(timelines));
    else
        graph = std::make_unique<IdlingGraph>(&journeys, &vehicle, start, end, name, driver, &units(), speedMaximum,
                                              std::move(marks), std::move(timelines));
    // The graph receives pointers to the journeys and positions, so these locals must stay
    // unchanged until it has been drawn.
    if (!positions.empty())
        graph->setJourneyPositions(&positions);
    QImage picture = drawnInPool(*graph, s.m_graphWidth, s.m_graphHeight);
    graph.reset();
    const QString imageName = nextImageName();
    PendingPiece piece;
    piece.drawn = !picture.isNull();
    qint64 pictureBytes = 0;
    if (piece.drawn) {
        // The worker owns the pixels and its copy of the path.
        pictureBytes = picture.sizeInBytes();
        // The path is made here, while the capture is set up, because imageFilePath changes the
        // report's list of files. Saving may also be deferred instead of getting a thread;
        // wait_for then never reports it ready, and it runs in this thread at the next wait or
        // get.
        piece.saved = std::async(std::launch::async | std::launch::deferred,
                                 [image = std::move(picture), file = imageFilePath(imageName)] { return ptolemaios::writeNewPng(image, file); });
        // Keeps the proportions, rounded to the nearest pixel: 1024 x 700 gives 437.5 and is shown
        // 438 high.
        const int shownHeight = static_cast<int>(std::floor(double(s.m_graphHeight) * kShownWidth / s.m_graphWidth + 0.5));
        const QString path = imagesReference() + imageName + QStringLiteral(".png");
        QTextStream shown(&piece.shown);
        shown << "<a href=\"" << path << "\"><img src=\"" << path << "\" alt=\"" << name.simplified().toHtmlEscaped() << "\" width="
              << kShownWidth << " height=" << shownHeight << "></a>\n"
              << "<p><strong>" << QObject::tr("Click picture to full size view.") << "</strong></p>";
    }
    m_pending.push_back(std::move(piece));
    writeSavedPieces(false);
    // With a limit of 7, an eighth piece waits for the oldest. The front piece always has a future
    // here, because writeSavedPieces has already removed any undrawn one before it.
    while (m_pending.size() > savingAtOnce(pictureBytes)) {
        m_pending.front().saved.wait();
        writeSavedPieces(false);
    }
    advanceProgress();
    pump();
}

} // namespace reporter_velm
