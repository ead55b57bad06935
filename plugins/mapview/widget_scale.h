#pragma once

// The scale bar of a map window and of the overview: a bar of a round length in the user's unit
// system, with ticks at its ends and the length written beside it, or above it when the widget
// is too narrow.

#include "plugins/mapview/chartpane_export.h"

#include <QString>
#include <QWidget>

namespace velm {
class UnitConvertor;
}

class CHARTPANE_EXPORT WidgetScale : public QWidget {
    Q_OBJECT

public:
    WidgetScale(const velm::UnitConvertor& units, QWidget* parent);

    // The bar for a zoom (millimetres of ground per pixel): the longest round length that fits
    // in the widget; no bar when even the smallest does not.
    void update(int zoom);
    // Also the Qt repaint request of the same name.
    using QWidget::update;

    const QString& label() const { return m_label; }
    int barLength() const { return m_barLength; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const velm::UnitConvertor* m_pUnits;
    QString m_label;
    int m_barLength = 0;
};
