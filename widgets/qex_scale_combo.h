#pragma once

// An editable combo box of map scales "1:N". 0 stands for the most detailed zoom ("detail") and
// 2147483647 for the whole map ("whole map").

#include "common/rovenna_export.h"

#include <QComboBox>
#include <QString>

class ROVENNA_EXPORT QExScaleCombo : public QComboBox {
    Q_OBJECT

public:
    explicit QExScaleCombo(QWidget* parent = nullptr);

    // Appends "detail", the scales from 1:1000 up in n steps per decade (n clamped to 2 .. 12),
    // and "whole map"; items already there stay in front.
    void setDecadeSplit(int n);
    int scale() const;
    // Selects the item of the scale, or shows its text when no item has it.
    void setScale(int scale);

    static int scanScale(const QString& text);
    static QString printScale(int scale);
    static QString minZoomText();
    static QString maxZoomText();
    static constexpr int maxZoom() { return 2147483647; }

signals:
    void scaleChanged(int scale);

private slots:
    void _valueChanged(const QString& text);
    void _etextChanged(const QString& text);
};
