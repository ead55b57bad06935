#pragma once

// The go-to dialog: the user picks a coordinate system, among those that can express the map's
// current centre, and types a position in it; the dialog turns the typed values into a map point
// and a coordinate text for the go-to icon. The input fields are built from the system's input
// format, read from left to right:
//   %d %f     a field for an integer or a real number
//   %ud %uf   the same, not negative (a real with at most 5 decimals)
//   %x        any other letter: a field without check
//   [text]    a label (to the next "]", or the end)
//   |         the next fields go to a new row; it also ends the first coordinate
// The system used last is offered first the next time ("/MPV/gotodialog").

#include "common/convertor/coordinator.h"
#include "common/convertor/one_conversion.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "ui_tavila_goto_dlg.h"

#include <QDialog>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QGridLayout;

namespace beacon {
class Doc;
}

namespace tavila {

class TavilaGotoDlg : public QDialog, public Ui_TavilaGotoDlg {
    Q_OBJECT

public:
    // The centre is the map's (null for none): it fills the fields and decides which systems are
    // offered.
    TavilaGotoDlg(QWidget* parent, beacon::Doc* settings, const Point32bit* centre);
    // Remembers the system shown last.
    ~TavilaGotoDlg() override;

    // After acceptance: the point and its coordinate text in the chosen system.
    const Point32bit& point() const { return m_point; }
    const std::wstring& coordinateText() const { return m_coordinateText; }
    // The area of the open map; a point outside it is refused. None by default.
    void setMapArea(const TmRect<int>& area) { m_mapArea = area; }
    // The field widgets of the current system, in the order of its format.
    const std::vector<std::pair<QWidget*, bool>>& editEntries() const { return m_editEntries; }

public slots:
    virtual void projectionSelected(const QString& caption);
    void accept() override;

private:
    void buildFields();
    void fillFields();
    // False, with the point unchanged, when there are no fields or the values do not convert
    // (then a box says so).
    bool readFields();
    void setTextForm(convertor::CalculateModeValue form);

    std::vector<std::pair<QWidget*, bool>> m_editEntries;
    beacon::Doc* m_pSettings;
    Point32bit m_point;
    std::wstring m_coordinateText;
    QGridLayout* m_pEditLayout;
    std::unique_ptr<convertor::Coordinator> m_pCoordinator;
    std::map<std::string, convertor::OneConversion> m_listed;
    const convertor::OneConversion* m_pCurrent = nullptr;
    std::string m_currentKey;
    TmRect<int> m_mapArea;
};

} // namespace tavila
