/*
 * Each slot appends one line to `calls`, so a test can compare both what was asked and in which
 * order. Creating and deleting also keep the `tours` set up to date, and the tour slots that
 * change something pass the change on to `tourList` when one is set. The two questions,
 * `tourExists` and `cbkViewTest`, answer through their reference argument. The view and block
 * state slots are recorded only.
 */
#include "tests/plugins/tracker/fake_map_view.h"

namespace tracker_test {

void FakeMapView::tourCreate(uint tourCode)
{
    calls.append(QStringLiteral("tourCreate %1").arg(tourCode));
    // A set, so creating the same code twice leaves one entry, though both calls are recorded and
    // passed on.
    tours.insert(tourCode);
    if (tourList)
        tourList->addTour(tourCode, 1);
}

void FakeMapView::tourDelete(uint tourCode)
{
    calls.append(QStringLiteral("tourDelete %1").arg(tourCode));
    tours.erase(tourCode);
    if (tourList)
        tourList->deleteTour(tourCode);
}

void FakeMapView::tourExists(uint tourCode, bool& exists)
{
    // The answer comes from `tours`, not from the renderer's list, so it holds without a
    // `tourList`; a held tour 1014 is recorded as "tourExists 1014 1".
    exists = tours.count(tourCode) != 0;
    calls.append(QStringLiteral("tourExists %1 %2").arg(tourCode).arg(exists));
}

void FakeMapView::tourMovePosition(uint tourCode, ptolemaios::Position position)
{
    calls.append(QStringLiteral("tourMovePosition %1 %2,%3 type %4")
                     .arg(tourCode)
                     .arg(position.point.x)
                     .arg(position.point.y)
                     .arg(position.type));
    if (tourList)
        tourList->appendPosition(tourCode, position.point, position.value, position.tag, position.type);
}

void FakeMapView::tourMovePosition(uint tourCode, std::vector<ptolemaios::Position> positions)
{
    // A batch gives one line with its size, as "tourMovePosition 1014 3 positions", while the list
    // gets the positions one by one in their order.
    calls.append(QStringLiteral("tourMovePosition %1 %2 positions").arg(tourCode).arg(positions.size()));
    if (tourList)
        for (const ptolemaios::Position& position : positions)
            tourList->appendPosition(tourCode, position.point, position.value, position.tag, position.type);
}

void FakeMapView::tourSetParam(uint tourCode, QString parName, QString parValue)
{
    // The name is recorded in the case it was sent in; only the list receives it in lower case.
    calls.append(QStringLiteral("tourSetParam %1 %2=%3").arg(tourCode).arg(parName, parValue));
    if (tourList)
        tourList->setParam(tourCode, parName.toLower().toStdString().c_str(), parValue.toStdWString());
}

void FakeMapView::adaptView(Point32bit position, int percent, bool bCentered, bool bFixed)
{
    calls.append(QStringLiteral("adaptView %1,%2 %3 %4 %5")
                     .arg(position.x)
                     .arg(position.y)
                     .arg(percent)
                     .arg(bCentered)
                     .arg(bFixed));
}

void FakeMapView::adaptView(Rect32bit geoRectangle, bool canZoomIn)
{
    calls.append(QStringLiteral("adaptView(%1,%2,%3,%4) %5")
                     .arg(geoRectangle.x0)
                     .arg(geoRectangle.y0)
                     .arg(geoRectangle.x1)
                     .arg(geoRectangle.y1)
                     .arg(canZoomIn));
}

void FakeMapView::cbkViewTest(std::vector<Point32bit> coordinates, bool testAllPoints, int& result)
{
    // The points are not examined: the test decides the answer beforehand through `pointsVisible`.
    result = pointsVisible ? 1 : 0;
    calls.append(QStringLiteral("cbkViewTest %1 points %2").arg(coordinates.size()).arg(testAllPoints));
}

void FakeMapView::setBlockState(BlockState state)
{
    calls.append(QStringLiteral("setBlockState %1").arg(state));
}

} // namespace tracker_test
