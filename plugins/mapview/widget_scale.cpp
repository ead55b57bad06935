/*
 * Works out the bar's length and label once per zoom in update and keeps them; paintEvent only
 * draws what is kept. The length depends on the widget's width at the time of update, so a new
 * width needs a new call.
 */
#include "plugins/mapview/widget_scale.h"

#include "common/unit_convertor.h"
#include "common/velm_math.h"

#include <QPainter>
#include <qdrawutil.h>

#include <cmath>

WidgetScale::WidgetScale(const velm::UnitConvertor& units, QWidget* parent) : QWidget(parent), m_pUnits(&units) {}

void WidgetScale::update(int zoom)
{
    // Cleared first, so that a zoom without a fitting length leaves 0, at which paintEvent stops
    // after the panel.
    m_label.clear();
    m_barLength = 0;
    // Two pixels stay free at each side: a width of 204 at zoom 5000 gives 200 * 5000 / 1000 =
    // 1000 metres.
    const int metres = velm::mulDiv(zoom, width() - 4, 1000);
    const int rounded = static_cast<int>(std::floor(m_pUnits->floor(metres, velm::UnitConvertor::Distance) + 0.5));
    if (rounded > 0 && zoom > 0) {
        // Back to pixels: 1000 metres at zoom 5000 are 200 pixels.
        m_barLength = velm::mulDiv(rounded, 1000, zoom);
        std::wstring text;
        m_pUnits->format(rounded, velm::UnitConvertor::Distance, text, 1, velm::UnitConvertor::SignificantDigits);
        // The label holds at most 31 characters, as the formatted lengths do.
        m_label = QString::fromStdWString(text).left(31);
    }
    QWidget::update();
}

void WidgetScale::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width(), h = height();
    qDrawShadePanel(&painter, 0, 0, w, h, palette(), true, 1, &palette().brush(QPalette::Window));
    if (m_barLength <= 0)
        return;
    const int length = m_barLength;
    painter.setFont(font());
    const QRect text = painter.boundingRect(rect(), Qt::AlignLeft | Qt::AlignTop, m_label);
    const int y = h / 2;
    painter.setPen(Qt::black);
    painter.drawLine(2, y - 2, 2, y + 4);
    painter.drawLine(length + 2, y - 2, length + 2, y + 4);
    painter.setBrush(Qt::darkGray);
    QRect place;
    if (w < length + text.width() + 6) {
        // Too narrow for the text beside the bar: it goes over the bar's middle.
        place = QRect((length - text.width()) / 2 + 2, (h - text.height()) / 2, text.width(), text.height());
        // Each piece of bar beside the text is drawn only if it is at least two pixels wide.
        if (place.left() - 2 > 3)
            painter.drawRect(QRect(QPoint(2, y), QPoint(place.left() - 3, y + 1)));
        if (length - place.right() > 2)
            painter.drawRect(QRect(QPoint(place.right() + 3, y), QPoint(length + 1, y + 1)));
    } else {
        painter.drawRect(QRect(QPoint(2, y), QPoint(length + 1, y + 1)));
        place = QRect(length + 4, 0, text.width(), text.height());
    }
    painter.setPen(QColor(140, 70, 90));
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop, m_label);
}
