#pragma once

// The help shown in a window of the program, for a desktop that has no browser to open it with:
// a text browser over the same HTML files, with back, forward and home. One window serves the
// run; asking again brings it forward at the page asked for.

#include <QDialog>
#include <QPointer>
#include <QUrl>

class QTextBrowser;

namespace tavila {

class HelpWindow : public QDialog {
    Q_OBJECT

public:
    // Shows the page in the run's help window, made on first use.
    static HelpWindow* showPage(const QUrl& page, QWidget* parent);

    QTextBrowser* browser() const { return m_pBrowser; }

    // Whether the desktop names a program that opens web pages (BROWSER, or a handler of
    // text/html); without one the help goes to this window.
    static bool desktopOpensHtml();

private:
    explicit HelpWindow(QWidget* parent);

    QTextBrowser* m_pBrowser;
    QUrl m_home;
    static QPointer<HelpWindow> s_window;
};

} // namespace tavila
