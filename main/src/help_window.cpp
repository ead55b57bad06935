#include "main/help_window.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tavila {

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

HelpWindow* HelpWindow::showPage(const QUrl& page, QWidget* parent)
{
    if (!s_window)
        s_window = new HelpWindow(parent);
    s_window->m_home = page;
    s_window->m_pBrowser->setSource(page);
    s_window->show();
    s_window->raise();
    s_window->activateWindow();
    return s_window;
}

bool HelpWindow::desktopOpensHtml()
{
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitCode() == 0 && !process.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace tavila
