#pragma once

// The "Map" page of the settings dialog: the projection of the map windows, the coordinates of
// the status bar, the appearance scheme, the mouse and zoom limits, and the screen-scale
// calibration, set by stretching a bar on the screen until it matches a real length. Nothing is
// stored before applyChanges; a projection usable only in part of the earth is warned about.

#include "plugins/mapview/chartpane_export.h"

#include <QString>
#include <QWidget>

class MpvSys;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QToolButton;

// The form of the page, built in code.
class CHARTPANE_EXPORT Ui_MpvSettingsDlg {
public:
    QTabWidget* tabWidget = nullptr;
    QGroupBox* groupBox0 = nullptr;
    QComboBox* m_Projection = nullptr;
    QGroupBox* groupBox1 = nullptr;
    QComboBox* m_Coordinate = nullptr;
    QGroupBox* groupBox2 = nullptr;
    QComboBox* m_Scheme = nullptr;
    QGroupBox* groupBox3 = nullptr;
    QLabel* label1 = nullptr;
    QFrame* m_AdjustFrame = nullptr;
    QGridLayout* m_AdjustLayout = nullptr;
    QToolButton* m_AdjustDecrement = nullptr;
    QLabel* m_AdjustText = nullptr;
    QToolButton* m_AdjustIncrement = nullptr;
    QGroupBox* groupBox4 = nullptr;
    QSpinBox* m_SAction = nullptr;
    QGroupBox* groupBox5 = nullptr;
    QSpinBox* m_Divider = nullptr;
    QGroupBox* groupBox6 = nullptr;
    QSpinBox* m_Panning = nullptr;

    void setupUi(QWidget* form);
};

class CHARTPANE_EXPORT MpvSettings : public QWidget, public Ui_MpvSettingsDlg {
    Q_OBJECT

public:
    MpvSettings(MpvSys& subsystem, QWidget* parent);

    // Redraws the bar for a round length near the distance (metres; below 0.001 the one shown),
    // keeping the screen scale.
    void updateIndicator(double metres);
    double shownDistance() const { return m_shownDistance; }
    int speed() const { return m_speed; }

public slots:
    void applyChanges();
    void pressedIncr();
    void pressedDecr();
    void releasedIncr();
    void releasedDecr();
    void testProjection(QString name);

private:
    void step(int direction);

    MpvSys& m_subsystem;
    double m_shownDistance = 0.1;
    int m_startWidth = 0;
    int m_speed = 0;
};
