#include "widgets/time_message_box.h"

#include <QTimerEvent>

namespace qex {

TimeMessageBox::TimeMessageBox(QWidget* parent, const QString& title, const QString& text, Icon icon,
                               StandardButtons buttons, StandardButton defaultButton, int seconds)
    : QMessageBox(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_defaultButton(defaultButton)
{
    setDefaultButton(defaultButton);
    startTimer(seconds * 1000);
}

void TimeMessageBox::timerEvent(QTimerEvent* event)
{
    killTimer(event->timerId());
    done(m_defaultButton);
}

QMessageBox::StandardButton TimeMessageBox::run(Icon icon, QWidget* parent, const QString& title, const QString& text,
                                                StandardButtons buttons, StandardButton defaultButton, int seconds)
{
    TimeMessageBox box(parent, title, text, icon, buttons, defaultButton, seconds);
    return static_cast<StandardButton>(box.exec());
}

QMessageBox::StandardButton TimeMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                                                        StandardButtons buttons, StandardButton defaultButton,
                                                        int seconds)
{
    return run(Information, parent, title, text, buttons, defaultButton, seconds);
}

QMessageBox::StandardButton TimeMessageBox::question(QWidget* parent, const QString& title, const QString& text,
                                                     StandardButtons buttons, StandardButton defaultButton, int seconds)
{
    return run(Question, parent, title, text, buttons, defaultButton, seconds);
}

QMessageBox::StandardButton TimeMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                                                    StandardButtons buttons, StandardButton defaultButton, int seconds)
{
    return run(Warning, parent, title, text, buttons, defaultButton, seconds);
}

QMessageBox::StandardButton TimeMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                                                     StandardButtons buttons, StandardButton defaultButton, int seconds)
{
    return run(Critical, parent, title, text, buttons, defaultButton, seconds);
}

} // namespace qex
