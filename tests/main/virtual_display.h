#pragma once

// An X server of the test's own (Xvfb) on a free display number, for tests that start the program
// as a person would and look at the screen; and the small steps they take on it through xdotool
// and the screen grabber. Tests skip when Xvfb or xdotool is missing.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbisk::test {

class VirtualDisplay {
public:
    // A screen of that size; started at once. ok() tells whether it runs.
    explicit VirtualDisplay(const QString& size = QStringLiteral("1600x1000x24"));
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return m_ok; }
    // ":n"
    const QString& name() const { return m_name; }
    // The environment with this display and Qt's X back end.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // Runs xdotool with the arguments on this display; its standard output, trimmed.
    QString xdotool(const QStringList& arguments) const;
    // Gives the keyboard these layouts ("us", "ru", "us(altgr-intl)": a layout and its variant),
    // the first one in use, as a person who types in several scripts sets it up.
    void keyboardLayouts(const QStringList& layouts) const;
    // The keyboard's map as the server holds it, in the text form of xkbcomp.
    QString keymap() const;
    // The visible windows whose name matches the pattern, newest last.
    QStringList windows(const QString& namePattern) const;
    // A window's place on the screen.
    std::optional<QRect> geometry(const QString& window) const;
    // Waits until a visible window named so appears; its id.
    std::optional<QString> waitForWindow(const QString& namePattern, int milliseconds = 60000) const;
    // The whole screen as it is now.
    QImage grab() const;

    static bool toolsPresent();

private:
    QProcess m_server;
    QString m_name;
    bool m_ok = false;
};

} // namespace orbisk::test
