#pragma once

// What the widget tests share: the Qt application object (offscreen, DejaVu Sans), screenshots
// written beside the build at device pixel ratios 1 and 2, and a handler that answers the modal
// dialog opened next.

#include <QImage>
#include <QString>

#include <functional>
#include <ostream>

class QWidget;

// Failures show Qt texts as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace orbisk::test {

// Shows the widget and renders it, writes "<name>.png" and
// "<name>@2x.png" into the screenshot folder of the build, and returns the picture at ratio 1.
QImage screenshot(QWidget* widget, const QString& name);

// Runs the handler on the next modal widget once it is shown (for dialogs that a call runs
// modally), then lets the call go on.
void whenModal(std::function<void(QWidget*)> handler);

} // namespace orbisk::test
