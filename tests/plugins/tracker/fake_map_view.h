#pragma once

// The map view's slots as the tracker reaches them through the circuit, recorded line by line
// ("tourCreate 1014", "setBlockState 33", ...), with the tours it holds, the answer of its view
// test, and optionally a tour list of the renderer that it feeds, so that a test can draw what
// the tracker sent.

#include "bss/block_state.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "ptolemaios/tour.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <set>
#include <vector>

namespace tracker_test {

class FakeMapView : public QObject {
    Q_OBJECT

public:
    QStringList calls;
    std::set<uint> tours;
    // What cbkViewTest answers: the points lie in the view.
    bool pointsVisible = true;
    // Fed with every tour change when set.
    ptolemaios::TourList* tourList = nullptr;

public slots:
    void tourCreate(uint tourCode);
    void tourDelete(uint tourCode);
    void tourExists(uint tourCode, bool& exists);
    void tourMovePosition(uint tourCode, ptolemaios::Position position);
    void tourMovePosition(uint tourCode, std::vector<ptolemaios::Position> positions);
    void tourSetParam(uint tourCode, QString parName, QString parValue);
    void adaptView(Point32bit position, int percent, bool bCentered, bool bFixed);
    void adaptView(Rect32bit geoRectangle, bool canZoomIn);
    void cbkViewTest(std::vector<Point32bit> coordinates, bool testAllPoints, int& result);
    void setBlockState(BlockState state);

signals:
    void mouseTourSelection(ptolemaios::PositionInfo positionInfo);
    void viewTouched(const int* params);
};

} // namespace tracker_test
