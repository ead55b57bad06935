/*
 * Fills a tree widget with the table of one route and splits its rows into sub-rows on demand.
 * While a row is being built, its number cells hold plain metres and seconds as text:
 * startFromEdge sets them, appendEdge reads them back and adds to them, and finish replaces them
 * with display text. build walks the stages and edges in this way and leaves the edge range of a
 * row in its "From-To" cell. complete depends on that cell: it reads the same edges again from the
 * source and rebuilds the row together with its sub-rows.
 */
#include "rtg_qt/route_itinerary_rows.h"

#include "rtg_qt/routing_subsystem.h"

#include "rtg/azimuthor.h"
#include "rtg/route_edge_info.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <cstdio>

namespace rtg_qt {

namespace {

// Looks texts up in the translation context of the dialog, because the row builder has no tr of
// its own.
QString tr(const char* text)
{
    return QCoreApplication::translate("rtg_qt::RouteItineraryDlg", text);
}

QString fromTo(unsigned stage, unsigned first, unsigned last)
{
    return QStringLiteral("[%1,%2]-[%3,%4]").arg(stage).arg(first).arg(stage).arg(last);
}

// A number cell while the row is built; an empty cell reads as 0.
double number(const QTreeWidgetItem* row, int column)
{
    return row->text(column).toDouble();
}

QString gNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// The loop relies on the four number columns standing side by side in the Column enum, from
// ColLength to ColTotalTime.
void alignNumbers(QTreeWidgetItem* row)
{
    for (int c = ItineraryRows::ColLength; c <= ItineraryRows::ColTotalTime; ++c)
        row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

// The first three colours mark just the town cell of a point row; kRestrictedColour is applied to
// all cells of a manoeuvre row.
const QColor ItineraryRows::kStartColour(0, 128, 0);
const QColor ItineraryRows::kPointColour(0, 0, 128);
const QColor ItineraryRows::kEndColour(128, 0, 0);
const QColor ItineraryRows::kRestrictedColour(255, 0, 0);

ItineraryRows::ItineraryRows(QTreeWidget& tree, std::function<QString(double)> distance, double consumptionUrban,
                             double consumptionExtraUrban)
    : m_tree(tree), m_distance(std::move(distance)), m_consumptionUrban(consumptionUrban),
      m_consumptionExtraUrban(consumptionExtraUrban)
{
}

bool ItineraryRows::restricted(std::uint32_t flags)
{
    return (flags & (rtg::JoinedFlags::bitRestricted | rtg::JoinedFlags::bitRestrictedShown)) != 0;
}

// Appends to first those tokens of second that it does not hold yet, comparing whole tokens: "A4"
// with "A4,B12" gives "A4,B12". When a token would take the text past maxLength, ",..." is added
// instead, so the result can be up to four characters longer than maxLength. If one argument is
// empty, the other is returned uncut.
QString ItineraryRows::mergeCommaDelimitedStrings(const QString& first, const QString& second, int maxLength)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    // The ellipsis marks a full cell, so later merges leave it as it is.
    if (first.contains(QLatin1String(",...")))
        return first;
    QString result = first;
    QStringList tokens = second.split(QLatin1Char(','));
    // A trailing comma in second yields an empty last token, which would otherwise be appended as
    // an extra comma.
    if (tokens.back().isEmpty())
        tokens.removeLast();
    for (const QString& token : tokens) {
        if (result.split(QLatin1Char(',')).contains(token))
            continue;
        if (token.size() + result.size() + 1 > maxLength) {
            result += QLatin1String(",...");
            break;
        }
        result += QLatin1Char(',') + token;
    }
    return result;
}

QString ItineraryRows::flagsString(std::uint32_t flags)
{
    QStringList words;
    if (flags & rtg::JoinedFlags::bitRoundabout)
        words << tr("roundabout");
    if (flags & rtg::JoinedFlags::bitCharged)
        words << tr("charged");
    if (restricted(flags))
        words << tr("restricted");
    if (flags & rtg::JoinedFlags::bitSliproad)
        words << tr("sliproad");
    return words.join(QLatin1Char(','));
}

// Gives an empty string for a type or parameter that it does not know, which leaves the
// instruction cell blank.
QString ItineraryRows::manoeuvreString(int type, int parameter)
{
    switch (type) {
    case rtg::Standard:
        switch (parameter) {
        case rtg::TurnSharpRight:
            return tr("turn sharp right");
        case rtg::TurnRight:
            return tr("turn right");
        case rtg::BearRight:
            return tr("bear right");
        case rtg::ContinueStraightAhead:
            return tr("continue straight ahead");
        case rtg::BearLeft:
            return tr("bear left");
        case rtg::TurnLeft:
            return tr("turn left");
        case rtg::TurnSharpLeft:
            return tr("turn sharp left");
        case rtg::TurnBack:
            return tr("turn back");
        default:
            return QString();
        }
    case rtg::Keep:
        return parameter == 0 ? tr("keep left") : parameter == 1 ? tr("keep right") : QString();
    case rtg::Sliproad:
        return parameter == 0 ? tr("take sliproad left") : parameter == 1 ? tr("take sliproad right") : QString();
    case rtg::Roundabout:
        // The exit number is in the low five bits, so a parameter of 35 gives exit 3.
        return tr("take exit %1").arg(parameter & 0x1F);
    default:
        return QString();
    }
}

// The road type itself is the lookup key, in the context "SettingsSFS"; an empty type is returned
// as empty without a lookup.
QString ItineraryRows::translatedRoadType(const std::wstring& type)
{
    if (type.empty())
        return QString();
    return QCoreApplication::translate("SettingsSFS", QString::fromStdWString(type).toUtf8().constData());
}

// Parses the cell written by startFromEdge and appendEdge: "[0,3]-[0,7]" gives stage 0, first 3
// and last 7. Point rows have an empty cell and fail here. The output arguments are written only
// on success.
bool ItineraryRows::edgeRange(const QTreeWidgetItem* row, unsigned& stage, unsigned& first, unsigned& last)
{
    const QByteArray text = row->text(ColFromTo).toLatin1();
    int s = 0, a = 0, s2 = 0, b = 0;
    if (std::sscanf(text.constData(), "[%d,%d]-[%d,%d]", &s, &a, &s2, &b) != 4 || s < 0 || a < 0 || b < a)
        return false;
    stage = static_cast<unsigned>(s);
    first = static_cast<unsigned>(a);
    last = static_cast<unsigned>(b);
    return true;
}

// A null after makes the row the first among its siblings, which is how the first row of an empty
// tree and the first sub-row of a parent are placed.
QTreeWidgetItem* ItineraryRows::newRow(QTreeWidgetItem* after, QTreeWidgetItem* parent)
{
    QTreeWidgetItem* row = parent ? new QTreeWidgetItem(parent, after) : new QTreeWidgetItem(&m_tree, after);
    alignNumbers(row);
    return row;
}

// Overwrites all eleven cells, so complete can use it to reset a row that finish has already
// turned into display text. Distance and total time are those at the start of the edge, and the
// edge's own time is rounded to whole seconds, 2600 ms becoming 3.
void ItineraryRows::startFromEdge(QTreeWidgetItem* row, ItinerarySource& source, unsigned stage, unsigned index,
                                  const ItinerarySource::Edge& edge)
{
    row->setText(ColTown, QString::fromStdWString(edge.settlement));
    row->setText(ColNumber, QString::fromStdWString(edge.number));
    row->setText(ColName, QString::fromStdWString(edge.name));
    row->setText(ColType, translatedRoadType(edge.type));
    row->setText(ColLength, QString::number(edge.metres));
    row->setText(ColTime, QString::number(static_cast<unsigned>(std::floor(edge.milliseconds / 1000.0 + 0.5))));
    row->setText(ColDistance, QString::number(source.distanceFromStart(stage, index)));
    row->setText(ColTotalTime, QString::number(source.timeFromStart(stage, index)));
    const QString flags = flagsString(edge.flags);
    // Merging puts "restricted" in front, where a cut cannot drop it. In English,
    // "roundabout,charged,restricted" becomes "restricted,roundabout,...": the first two words
    // take 21 characters, and "charged" would make 29, over the limit of 25.
    row->setText(ColComment,
                 restricted(edge.flags) ? mergeCommaDelimitedStrings(tr("restricted"), flags, kMaxCellLength) : flags);
    row->setText(ColInstruction, manoeuvreString(edge.manoeuvreType, edge.manoeuvreParameter));
    row->setText(ColFromTo, fromTo(stage, index, index));
}

// Extends a row by one more edge. Distance and total time stay untouched, since they belong to the
// start of the row. The row must not have been finished yet, because its number cells are read
// back here.
void ItineraryRows::appendEdge(QTreeWidgetItem* row, unsigned stage, unsigned index,
                               const ItinerarySource::Edge& edge)
{
    row->setText(ColLength, gNumber(number(row, ColLength) + edge.metres));
    row->setText(ColTime, gNumber(number(row, ColTime) + edge.milliseconds / 1000));
    const auto merge = [&](int column, const QString& value) {
        row->setText(column, mergeCommaDelimitedStrings(row->text(column), value, kMaxCellLength));
    };
    merge(ColTown, QString::fromStdWString(edge.settlement));
    merge(ColNumber, QString::fromStdWString(edge.number));
    merge(ColName, QString::fromStdWString(edge.name));
    merge(ColType, translatedRoadType(edge.type));
    merge(ColComment, flagsString(edge.flags));
    // The instruction is replaced, not merged: a row shows the manoeuvre at the end of its last
    // edge.
    row->setText(ColInstruction, manoeuvreString(edge.manoeuvreType, edge.manoeuvreParameter));
    int firstStage = 0, firstEdge = 0;
    // Keeps the start of the range and moves its end; a row without a range starts at this edge.
    if (std::sscanf(row->text(ColFromTo).toLatin1().constData(), "[%d,%d]", &firstStage, &firstEdge) != 2) {
        firstStage = static_cast<int>(stage);
        firstEdge = static_cast<int>(index);
    }
    row->setText(ColFromTo, QStringLiteral("[%1,%2]-[%3,%4]").arg(firstStage).arg(firstEdge).arg(stage).arg(index));
}

// Must run once, after the last appendEdge: a text such as "2 min" reads back as 0, so a second
// run would lose the value.
void ItineraryRows::finish(QTreeWidgetItem* row) const
{
    row->setText(ColLength, m_distance(number(row, ColLength)));
    row->setText(ColDistance, m_distance(number(row, ColDistance)));
    const double t = number(row, ColTime);
    // Rounds to the nearest minute, so 90 seconds show as "2 min", while 59 seconds show as "< 1
    // min" and zero leaves the cell empty.
    if (t >= 60)
        row->setText(ColTime, QStringLiteral("%1 %2").arg(std::floor(t / 60 + 0.5)).arg(tr("min")));
    else if (t > 0)
        row->setText(ColTime, QStringLiteral("< 1 %1").arg(tr("min")));
    else
        row->setText(ColTime, QString());
    row->setText(ColTotalTime,
                 RoutingSubsystem::formatTime(static_cast<unsigned>(std::floor(number(row, ColTotalTime) + 0.5)), false));
}

// Adds a row after the last top-level row and leaves its numbers raw, so the caller has to finish
// it. It gets no edge range, which makes complete pass over it.
QTreeWidgetItem* ItineraryRows::pointRow(const QString& label, const QColor& colour, double distance, double time)
{
    QTreeWidgetItem* row = newRow(m_tree.topLevelItem(m_tree.topLevelItemCount() - 1), nullptr);
    row->setText(ColTown, label);
    row->setForeground(ColTown, colour);
    if (distance > 0 || time > 0) {
        row->setText(ColDistance, gNumber(distance));
        row->setText(ColTotalTime, gNumber(time));
    }
    return row;
}

// Adds rows behind those already in the tree and does not clear it. When goOn stops the build, the
// rows made so far stay, the last one possibly unfinished.
bool ItineraryRows::build(ItinerarySource& source, const std::function<bool(int)>& goOn)
{
    m_litres = 0;
    QTreeWidgetItem* current = pointRow(tr("Route start"), kStartColour, 0, 0);
    // Running totals up to the current edge, shown in waypoint and border rows; the end row takes
    // its totals from the source.
    double distance = 0, time = 0;
    bool startNew = true;
    const unsigned stages = source.stageCount();
    for (unsigned s = 0; s < stages; ++s) {
        if (!goOn(0))
            return false;
        const unsigned count = source.edgeCount(s);
        unsigned previousMap = 0;
        for (unsigned w = 0; w < count; ++w) {
            if (!goOn(static_cast<int>(w)))
                return false;
            const ItinerarySource::Edge edge = source.edge(s, w);
            // The test for w > 0 keeps the first edge of a stage from being compared with the
            // initial 0 of previousMap. A change of map opens a new row even in the middle of a
            // manoeuvre.
            if (w > 0 && edge.map != previousMap) {
                finish(current);
                QTreeWidgetItem* border = pointRow(tr("Country border crossing"), kPointColour, distance, time);
                finish(border);
                current = newRow(border, nullptr);
                startFromEdge(current, source, s, w, edge);
            } else if (startNew) {
                finish(current);
                current = newRow(current, nullptr);
                startFromEdge(current, source, s, w, edge);
            } else {
                appendEdge(current, s, w, edge);
            }
            previousMap = edge.map;
            distance += edge.metres;
            time += edge.milliseconds / 1000.0;
            // Consumption is per 100 km and the length in metres, hence the 100000: 1500 m at 8
            // litres add 0.12 litres.
            m_litres += edge.metres *
                        ((edge.flags & rtg::JoinedFlags::bitUrban) ? m_consumptionUrban : m_consumptionExtraUrban) /
                        100000;
            // A major manoeuvre closes the row with this edge, so the next edge opens a new one;
            // lesser manoeuvres are absorbed into the row.
            startNew = edge.manoeuvreDecided && edge.manoeuvreSignificance >= rtg::Major;
            // One restricted edge colours the whole row, and later edges do not reset it.
            if (restricted(edge.flags))
                for (int c = 0; c < ColumnCount; ++c)
                    current->setForeground(c, kRestrictedColour);
        }
        finish(current);
        if (s + 1 == stages) {
            QTreeWidgetItem* end = pointRow(tr("Route end"), kEndColour, source.routeLength(), source.routeTime());
            finish(end);
        } else {
            current = pointRow(tr("Waypoint") + QLatin1Char(' ') + QString::number(s + 1), kPointColour, distance,
                               time);
            startNew = true;
        }
        if (!goOn(-1))
            return false;
    }
    return true;
}

void ItineraryRows::replaceEmptyNames(QTreeWidgetItem* row)
{
    for (int c : {ColTown, ColNumber, ColName, ColType})
        if (row->text(c).trimmed().isEmpty())
            row->setText(c, tr("N/A"));
}

// Rebuilds the row from its edge range and opens a sub-row at each change of road. With edges 3 to
// 6 of stage 0 named A, A, B, B and otherwise alike, the sub-rows cover [0,3]-[0,4] and
// [0,5]-[0,6], and the row itself [0,3]-[0,6]. Without a change there are no sub-rows.
void ItineraryRows::complete(QTreeWidgetItem* row, ItinerarySource* source)
{
    if (!row || row->data(ColTown, kCompletedRole).toInt() == 1)
        return;
    // Marked before the checks, so a row that fails them is not tried again.
    row->setData(ColTown, kCompletedRole, 1);
    unsigned stage = 0, first = 0, last = 0;
    if (!source || !edgeRange(row, stage, first, last) || stage >= source->stageCount() ||
        last >= source->edgeCount(stage))
        return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ItinerarySource::Edge identity = source->edge(stage, first);
    startFromEdge(row, *source, stage, first, identity);
    QTreeWidgetItem* sub = nullptr;
    for (unsigned e = first + 1; e <= last; ++e) {
        const ItinerarySource::Edge edge = source->edge(stage, e);
        // An empty value does not count as a change, so an edge that merely lacks a name stays in
        // the current sub-row.
        const auto differs = [](const std::wstring& value, const std::wstring& remembered) {
            return !value.empty() && value != remembered;
        };
        if (differs(edge.name, identity.name) || differs(edge.number, identity.number) ||
            differs(edge.type, identity.type) || differs(edge.settlement, identity.settlement)) {
            // At the first change the row still holds just the edges before it, in raw numbers, so
            // its cells are copied as the first sub-row. This has to happen before appendEdge adds
            // the new edge to the row.
            if (!sub) {
                sub = newRow(nullptr, row);
                for (int c = 0; c < ColumnCount; ++c)
                    sub->setText(c, row->text(c));
            }
            appendEdge(row, stage, e, edge);
            finish(sub);
            sub = newRow(sub, row);
            startFromEdge(sub, *source, stage, e, edge);
            identity = edge;
        } else {
            if (sub)
                appendEdge(sub, stage, e, edge);
            appendEdge(row, stage, e, edge);
        }
    }
    if (sub)
        finish(sub);
    finish(row);
    // Comes last, because an "N/A" set earlier would be merged into the cells as if it were a
    // name.
    replaceEmptyNames(row);
    for (int i = 0; i < row->childCount(); ++i)
        replaceEmptyNames(row->child(i));
    m_tree.setRootIsDecorated(true);
    QApplication::restoreOverrideCursor();
}

// Visits each parent before its sub-rows. Sub-rows exist only for completed rows, so completeAll
// has to run first if the text is to contain them.
QString ItineraryRows::descriptionText(const QTreeWidget& tree)
{
    QString text;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
        const QTreeWidgetItem* row = *it;
        if (row->parent())
            text += QLatin1Char('\t');
        QStringList fields;
        for (int c = 0; c < ColumnCount; ++c)
            fields << row->text(c);
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text;
}

void ItineraryRows::completeAll(ItinerarySource* source)
{
    // complete adds children only, so the top-level count and indexes hold during the loop.
    for (int i = 0; i < m_tree.topLevelItemCount(); ++i)
        complete(m_tree.topLevelItem(i), source);
}

} // namespace rtg_qt
