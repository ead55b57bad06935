#pragma once

// The help: the desktop's browser shows the HTML files where it can; where it cannot (no browser,
// no desktop), a window of the program's own does: a text browser over the same files, with back,
// forward and home. One window serves the run; asking again brings it forward at the page asked
// for.

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>

class QTextBrowser;

namespace tavila {

class HelpWindow : public QDialog {
    Q_OBJECT

public:
    // Hands a page to the desktop's browser and tells done whether it was shown; done may come
    // later, or never while the browser keeps the page open.
    using Browser = std::function<void(const QUrl& page, const std::function<void(bool shown)>& done)>;

    // Shows the page in the desktop's browser, or in the program's window when the browser cannot.
    static void showHelp(const QUrl& page, QWidget* parent);
    // The browser that showHelp tries first; an empty one is the desktop's (xdg-open).
    static void setBrowser(Browser browser);
    // The page at its section of that id, where the page's file has one; else the page itself.
    static QUrl section(const QUrl& page, const QString& id);

    // Shows the page in the run's help window, made on first use.
    static HelpWindow* showPage(const QUrl& page, QWidget* parent);

    QTextBrowser* browser() const { return m_pBrowser; }

private:
    explicit HelpWindow(QWidget* parent);

    QTextBrowser* m_pBrowser;
    QUrl m_home;
    static QPointer<HelpWindow> s_window;
};

} // namespace tavila
