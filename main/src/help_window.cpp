/*
 * Shows help in the desktop's browser and falls back to a window of the program when that fails.
 * showHelp hands the page and a callback to the browser function that was set, or else to
 * xdg-open; if the callback hears false, showPage opens the page in the single HelpWindow. The
 * answer may come long after showHelp has returned, so the callback keeps its own copy of the
 * page. section prepares an address that opens at a given place in a page.
 */
#include "main/help_window.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tavila {

// The window deletes itself when closed; the QPointer then turns null and the next showPage builds
// a new one.
QPointer<HelpWindow> HelpWindow::s_window;

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), m_pBrowser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("Orbisk help"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    m_pBrowser->setOpenExternalLinks(true);

    auto* back = new QPushButton(QIcon::fromTheme(QStringLiteral("go-previous")), tr("&Back"), this);
    auto* forward = new QPushButton(QIcon::fromTheme(QStringLiteral("go-next")), tr("&Forward"), this);
    auto* home = new QPushButton(QIcon::fromTheme(QStringLiteral("go-home")), tr("&Contents"), this);
    auto* close = new QPushButton(tr("Close"), this);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QPushButton::clicked, m_pBrowser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_pBrowser, &QTextBrowser::forward);
    // m_home is read at the click, so the button follows the page shown last by showPage.
    connect(home, &QPushButton::clicked, this, [this] { m_pBrowser->setSource(m_home); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pBrowser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(m_pBrowser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(home);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_pBrowser);
    resize(640, 480);
}

// The parent counts only when the window is created; a window already open keeps the one it has.
HelpWindow* HelpWindow::showPage(const QUrl& page, QWidget* parent)
{
    if (!s_window)
        s_window = new HelpWindow(parent);
    // Contents goes to the top of the page, also from a section.
    s_window->m_home = page.adjusted(QUrl::RemoveFragment);
    s_window->m_pBrowser->setSource(page);
    s_window->show();
    s_window->raise();
    s_window->activateWindow();
    return s_window;
}

namespace {

// xdg-open answers 0 once the page is shown and another number when no program could show it; it
// may stay until the browser it started ends.
void openWithDesktop(const QUrl& page, const std::function<void(bool shown)>& done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        done(false);
        return;
    }
    // Owned by the application, since the process outlives this call.
    auto* process = new QProcess(qApp);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        done(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        // Only a failed start is answered here, as finished does not follow it. After a crash
        // finished does come and answers false, so done is called once either way.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        done(false);
    });
    // At the end of the run an opener still waiting for its browser goes; the browser stays.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, process, [process] {
        // Disconnected first, or the kill would be reported as a failure and open the help window
        // while the program ends.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    });
    process->start(opener, {page.toString(QUrl::FullyEncoded)});
}

// Created at the first call and shared by setBrowser and showHelp. While it is empty, xdg-open is
// used.
HelpWindow::Browser& browserInUse()
{
    static HelpWindow::Browser browser;
    return browser;
}

} // namespace

void HelpWindow::setBrowser(Browser browser)
{
    browserInUse() = std::move(browser);
}

void HelpWindow::showHelp(const QUrl& page, QWidget* parent)
{
    // The parent may be gone when the answer comes; the QPointer is then null and the window opens
    // without one.
    const QPointer<QWidget> owner(parent);
    const auto done = [page, owner](bool shown) {
        if (!shown)
            showPage(page, owner);
    };
    if (browserInUse())
        browserInUse()(page, done);
    else
        openWithDesktop(page, done);
}

// Adds the fragment only if the local file contains the id in double quotes: for "install" it
// looks for id="install". In other cases the page comes back unchanged and opens at its top.
QUrl HelpWindow::section(const QUrl& page, const QString& id)
{
    if (id.isEmpty() || !page.isLocalFile())
        return page;
    QFile file(page.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return page;
    if (!file.readAll().contains(QStringLiteral("id=\"%1\"").arg(id).toUtf8()))
        return page;
    QUrl at = page;
    at.setFragment(id);
    return at;
}

} // namespace tavila
