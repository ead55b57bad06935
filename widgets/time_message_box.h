#pragma once

// A message box that answers itself with its default button when its time runs out.

#include "common/rovenna_export.h"

#include <QMessageBox>

namespace qex {

class ROVENNA_EXPORT TimeMessageBox : public QMessageBox {
    Q_OBJECT

public:
    TimeMessageBox(QWidget* parent, const QString& title, const QString& text, Icon icon, StandardButtons buttons,
                   StandardButton defaultButton, int seconds);

    // Modal; the button pressed, or the default button once the time has run out.
    static StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                      StandardButtons buttons, StandardButton defaultButton, int seconds);
    static StandardButton question(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons,
                                   StandardButton defaultButton, int seconds);
    static StandardButton warning(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons,
                                  StandardButton defaultButton, int seconds);
    static StandardButton critical(QWidget* parent, const QString& title, const QString& text, StandardButtons buttons,
                                   StandardButton defaultButton, int seconds);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    static StandardButton run(Icon icon, QWidget* parent, const QString& title, const QString& text,
                              StandardButtons buttons, StandardButton defaultButton, int seconds);

    StandardButton m_defaultButton;
};

} // namespace qex
