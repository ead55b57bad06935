/*
 * Draws the shared parts of a report graph into an image: title, footer, journey bands, both axes
 * and the coloured timelines of inputs. begin has to come first, because it opens the painter and
 * measures the margins from which the plot area, the axis lengths and the origin follow; finish
 * closes the painter. Positions along the axes are offsets from origin, added to x and subtracted
 * from y, as y grows downwards. An axis is walked once into a list of ticks, from which walkAxis
 * chooses the labels and draws.
 */
#include "velm/graphs/a_graph.h"

#include "velm/graphs/a_axis.h"
#include "velm/graphs/time_axis.h"
#include "velm/report_clock.h"
#include "widgets/qt_date_time.h"

#include <QFontMetrics>
#include <QLocale>
#include <QObject>
#include <QPainter>

#include <algorithm>
#include <map>

namespace reporter_velm {

namespace {

// Room between two labels of an axis.
constexpr int kLabelGap = 6;

QString periodText(const QDateTime& moment)
{
    return QLocale().toString(moment, QLocale::ShortFormat);
}

} // namespace

// The journeys, the vehicle and the units are held by pointer and must outlive the graph. The
// title shows the names that are given above the period, or the period alone. One arg call fills
// all the places at once, so a "%1" inside a name is not replaced in turn.
AGraph::AGraph(const std::vector<vehicles::VehicleJourney>* journeys, const reporter::ReportedVehicle* vehicle,
               const QDateTime& from, const QDateTime& to, const QString& vehicleName, const QString& driverName,
               const velm::UnitConvertor* units, const QVariant& speedAxisMaximum, std::vector<SpeedMark> speedMarks,
               std::vector<InputTimeline> inputTimelines)
    : m_from(from), m_to(to), m_speedMarks(std::move(speedMarks)), m_inputTimelines(std::move(inputTimelines)),
      m_pJourneys(journeys), m_pVehicle(vehicle), m_pUnits(units), m_speedAxisMaximum(speedAxisMaximum)
{
    const QString f = periodText(from);
    const QString t = periodText(to);
    if (!vehicleName.isEmpty() && !driverName.isEmpty())
        m_title = QStringLiteral("%1 (%2)\n%3 - %4").arg(vehicleName, driverName, f, t);
    else if (!vehicleName.isEmpty() || !driverName.isEmpty())
        m_title = QStringLiteral("%1\n%2 - %3").arg(vehicleName.isEmpty() ? driverName : vehicleName, f, t);
    else
        m_title = QStringLiteral("%1 - %2").arg(f, t);
}

AGraph::~AGraph() = default;

// The margin follows from the width and is used vertically too. The header takes a tenth of the
// height left between the margins: with a margin of 10 and a height of 420 it covers rows 10 to
// 49.
QRect AGraph::headerRect(int width, int height)
{
    const int m = margin(width);
    return QRect(m, m, width - 2 * m, static_cast<int>(0.1 * (height - 2 * m)));
}

// QRect::bottom is the last row inside the rectangle, so the plot starts on the header's last row.
// With a margin of 10 and a height of 420 it covers rows 49 to 408.
QRect AGraph::plotRect(int width, int height)
{
    const int m = margin(width);
    return QRect(QPoint(m, headerRect(width, height).bottom()), QPoint(width - 1 - m, height - 2 - m));
}

QRect AGraph::footerRect(int width, int height)
{
    const int m = margin(width);
    return QRect(QPoint(2 * m, height - m), QPoint(width - 2 * m - 1, height + m - 2));
}

QFont AGraph::smallFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

QFont AGraph::titleFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    font.setWeight(QFont::DemiBold);
    font.setItalic(true);
    return font;
}

QFont AGraph::footerFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(7);
    font.setWeight(QFont::DemiBold);
    font.setItalic(true);
    return font;
}

QRect AGraph::headerRect() const
{
    return headerRect(m_pPainter->viewport().width(), m_pPainter->viewport().height());
}

QRect AGraph::plotRect() const
{
    return plotRect(m_pPainter->viewport().width(), m_pPainter->viewport().height());
}

int AGraph::axisMargin() const
{
    return m_axisMargin;
}

int AGraph::labelMargin() const
{
    return m_labelMargin;
}

// The labels of the value axis take their room on the left, and an axis margin stays free on the
// right.
int AGraph::timeAxisLength() const
{
    return plotRect().width() - labelMargin() - axisMargin();
}

int AGraph::valueAxisLength() const
{
    return plotRect().height() - 2 * axisMargin();
}

// The lower left corner where the axes meet. It needs an open painter, since plotRect reads the
// viewport.
QPoint AGraph::origin() const
{
    return QPoint(plotRect().left() + labelMargin(), plotRect().bottom() - axisMargin());
}

QImage AGraph::begin(int width, int height)
{
    // Opaque, as a pixmap of the screen would be.
    QImage picture(width, height, QImage::Format_RGB32);
    // An image of invalid size, or one that cannot be allocated, is null. No painter is opened
    // then, so the caller must test the result before drawing.
    if (picture.isNull())
        return picture;
    // A new QImage holds uninitialised pixels.
    picture.fill(Qt::white);
    // The margins follow from the small font alone: measured once for the picture.
    const QFontMetrics metrics(smallFont());
    // Roughly two lines of small text: below the time axis the labels take the first and the title
    // the second.
    m_axisMargin = 2 * metrics.height();
    m_labelMargin = metrics.horizontalAdvance(QStringLiteral("SpeedSp"));
    m_pPainter = new QPainter(&picture);
    m_pPainter->setRenderHint(QPainter::Antialiasing);
    m_pPainter->setRenderHint(QPainter::TextAntialiasing);
    return picture;
}

// Needs a begin that succeeded. Afterwards the painter is null, so neither drawing nor the
// measuring methods that read its viewport may be called until the next begin.
void AGraph::finish()
{
    m_pPainter->end();
    delete m_pPainter;
    m_pPainter = nullptr;
}

void AGraph::drawHeader()
{
    m_pPainter->setPen(Qt::black);
    m_pPainter->setFont(titleFont());
    m_pPainter->drawText(headerRect(), Qt::AlignCenter, m_title);
}

void AGraph::drawFooter()
{
    m_pPainter->setPen(Qt::black);
    m_pPainter->setFont(footerFont());
    const QRect box = footerRect(m_pPainter->viewport().width(), m_pPainter->viewport().height());
    m_pPainter->drawText(box, Qt::AlignRight,
                         reportNow().toString(QStringLiteral("dd.MM.yyyy, hh:mm")) + QStringLiteral(" Velmora Orbisk"));
}

void AGraph::drawJourneyBands(const TimeAxis& axis)
{
    const QPoint o = origin();
    if (m_pJourneys->empty()) {
        m_pPainter->setPen(Qt::black);
        m_pPainter->setFont(titleFont());
        m_pPainter->drawText(plotRect(), Qt::AlignCenter,
                             QObject::tr("There are no journeys in specified time range."));
        return;
    }
    const velm::DateTime from = velm::dateTimeQt2Velm(m_from);
    const velm::DateTime to = velm::dateTimeQt2Velm(m_to);
    m_pPainter->setPen(Qt::NoPen);
    m_pPainter->setBrush(QColor(91, 206, 255, 32));
    for (const vehicles::VehicleJourney& journey : *m_pJourneys) {
        // A journey that crosses the edge of the period is cut there: with a period from 8:00, one
        // from 7:40 to 8:30 is shown from 8:00.
        const velm::DateTime start = std::max(velm::DateTime(journey.start().date(), journey.start().time()), from);
        const velm::DateTime end = std::min(velm::DateTime(journey.end().date(), journey.end().time()), to);
        const int left = o.x() + axis.position(start);
        const int right = o.x() + axis.position(end);
        // Both corners belong to the rectangle, hence the minus one: 100 to 140 fills columns 100
        // to 139 and leaves 140 to a band that follows directly. The max keeps a very short
        // journey one pixel wide, and the bottom row stays clear of the axis line.
        m_pPainter->drawRect(QRect(QPoint(left, o.y() - valueAxisLength()), QPoint(std::max(left, right - 1), o.y() - 1)));
    }
}

// Records each stop of the cursor once, under the highest level it lies on, by searching from the
// top level down. With steps of 1, 5 and 10, position 10 lies on all three levels and is listed
// under the last. The walk leaves the cursor beyond the end, so reset starts it afresh.
std::vector<AGraph::Tick> AGraph::ticks(AAxis& axis, int first)
{
    std::vector<Tick> list;
    for (axis.reset(); !axis.atEnd(); axis.advance(first)) {
        for (int level = axis.levelCount() - 1; level >= first; --level) {
            if (axis.isOnLevel(level)) {
                list.push_back({axis.cursorPosition(), level, axis.label(level)});
                break;
            }
        }
    }
    return list;
}

// Finds the finest level above the first from which labels fit side by side. Labels of higher
// levels share the row, so the spacing must hold the widest label of the level itself and of those
// above it.
int AGraph::labelLevel(const AAxis& axis, int first, const std::vector<Tick>& walked)
{
    // The widest (or, upright, tallest) label each level writes.
    const QFontMetrics metrics(smallFont());
    std::map<int, int> widest;
    for (const Tick& tick : walked)
        if (tick.level > first)
            widest[tick.level] = std::max(widest[tick.level], metrics.horizontalAdvance(tick.label));
    // If level 2 has labels 30 wide and steps of 40, and level 3 has labels 50 wide and steps of
    // 240, level 2 would need 56 and fails, while level 3 fits.
    for (int level = first + 1; level < axis.levelCount(); ++level) {
        int needed = 0;
        for (auto it = widest.lower_bound(level); it != widest.end(); ++it)
            needed = std::max(needed, it->second);
        if (axis.stepPixels(level) >= needed + kLabelGap)
            return level;
    }
    // No level fits: a value beyond the last level makes walkAxis draw ticks without labels.
    return axis.levelCount();
}

// Uses the pen and font the caller has set. Ticks of the first level are never labelled; on the
// upright axis all higher levels are, without a test for room.
void AGraph::walkAxis(AAxis& axis, Direction direction)
{
    const QPoint o = origin();
    const QFontMetrics metrics(smallFont());
    const int first = axis.firstLevel();
    // One walk of the cursor gives both the labels' room and the drawing.
    const std::vector<Tick> walked = ticks(axis, first);
    const int labelsFrom = direction == Direction::Horizontal ? labelLevel(axis, first, walked) : first + 1;
    for (const auto& [p, level, text] : walked) {
        // Half the length of the tick, which is drawn to both sides of the axis: 2 pixels on the
        // first level, 8 on a level whose tickLength is 3 greater.
        const int d = 2 * (axis.tickLength(level) - axis.tickLength(first) + 1);
        if (direction == Direction::Horizontal) {
            // drawText takes the left end of the baseline, so half the width is subtracted to
            // centre the label under its tick.
            if (!text.isEmpty() && level != first && level >= labelsFrom)
                m_pPainter->drawText(o.x() + p - metrics.horizontalAdvance(text) / 2, o.y() + metrics.height() + 2,
                                     text);
            m_pPainter->drawLine(o.x() + p, o.y() - d, o.x() + p, o.y() + d);
        } else {
            if (!text.isEmpty() && level != first && level >= labelsFrom)
                m_pPainter->drawText(o.x() - metrics.horizontalAdvance(QStringLiteral("10000")),
                                     o.y() - p + metrics.height() / 2, text);
            m_pPainter->drawLine(o.x() - d, o.y() - p, o.x() + d, o.y() - p);
        }
    }
}

void AGraph::drawTimeAxis(AAxis& axis)
{
    const QPoint o = origin();
    const int length = timeAxisLength();
    const QFontMetrics metrics(smallFont());
    m_pPainter->setPen(QPen(Qt::black, 1));
    m_pPainter->setFont(smallFont());
    m_pPainter->drawLine(o, QPoint(o.x() + length, o.y()));
    // The title stands below the labels, ending at the axis' end.
    const QString title = axis.title();
    const int width = metrics.horizontalAdvance(title);
    m_pPainter->drawText(QRect(o.x() + length - width, o.y() + metrics.height() + 4, width, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, title);
    walkAxis(axis, Direction::Horizontal);
}

void AGraph::drawValueAxis(AAxis& axis)
{
    const QPoint o = origin();
    const int length = valueAxisLength();
    const QFontMetrics metrics(smallFont());
    m_pPainter->setPen(QPen(Qt::black, 1));
    m_pPainter->setFont(smallFont());
    m_pPainter->drawLine(o, QPoint(o.x(), o.y() - length));
    const QString title = axis.title();
    // Unlike horizontalAdvance, this overload of boundingRect respects line breaks, so a title of
    // two lines is measured by its wider one.
    const int width = metrics.boundingRect(QRect(), 0, title).width();
    // The box starts three text heights above the axis and is two and a half high, leaving half a
    // line free: at a height of 12 it ends 6 pixels above the axis.
    m_pPainter->drawText(QRect(o.x() - width / 2, o.y() - length - 3 * metrics.height(), width,
                               static_cast<int>(2.5 * metrics.height())),
                         Qt::AlignCenter, title);
    walkAxis(axis, Direction::Vertical);
}

// Returns positions already at hand, or else reads them into the caller's buffer. The reference
// may point into that buffer, so it holds only while the buffer lives and is not filled again.
const std::vector<vhl::VhlData>& AGraph::journeyPositions(std::size_t index, std::vector<vhl::VhlData>& read) const
{
    if (m_pPositions != nullptr && index < m_pPositions->size())
        return (*m_pPositions)[index];
    read = m_pVehicle->journeyPositions((*m_pJourneys)[index], true);
    return read;
}

// The first time opens a timeline, the last closes it, and the state flips at each one between.
// Times 8:00, 9:00 and 10:00 with an initial state of off give red up to 9:00 and green up to
// 10:00; a single time draws nothing. Timelines share the same place, so later ones cover earlier
// ones where they overlap.
void AGraph::drawInputTimelines(TimeAxis& axis, bool bars)
{
    const QPoint o = origin();
    const QColor on(0, 255, 0);
    const QColor off(255, 0, 0);
    for (const InputTimeline& timeline : m_inputTimelines) {
        if (timeline.changeTimes.empty())
            continue;
        bool state = timeline.initialState;
        int previous = axis.position(timeline.changeTimes.front());
        for (std::size_t i = 1; i < timeline.changeTimes.size(); ++i) {
            const int x = axis.position(timeline.changeTimes[i]);
            const QColor colour = state ? on : off;
            if (bars) {
                m_pPainter->setPen(Qt::NoPen);
                m_pPainter->setBrush(colour);
                m_pPainter->drawRect(o.x() + previous, o.y() - valueAxisLength(), x - previous, valueAxisLength());
            } else {
                m_pPainter->setPen(QPen(colour, 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                m_pPainter->drawLine(o.x() + previous, o.y(), o.x() + x, o.y());
            }
            state = !state;
            previous = x;
        }
    }
}

} // namespace reporter_velm
