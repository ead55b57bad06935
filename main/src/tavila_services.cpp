// The services the application's commands reach: style, translation, help, about and settings.

#include "main/tavila_application.h"

#include "atlas/atlas_tree.h"
#include "beacon/r_operator.h"
#include "common/exception.h"
#include "common/log_file.h"
#include "main/help_window.h"
#include "main/src/tavila_application_support.h"
#include "main/tavila_dialogs.h"
#include "widgets/modern_style.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QStyleFactory>
#include <QTranslator>
#include <QUrl>

#include <new>
#include <utility>

using filedriver::FilePath;

namespace tavila {

using support::configSetVersion;
using support::fileExists;
using support::folderOf;
using support::qtPath;

namespace {

// Shows a help file, at the section of that id where it has one; false when the folder has none.
bool showHelpFile(const FilePath& folder, const QString& section, QWidget* parent)
{
    const QString file = qtPath(folder.completeDirectoryName() + L"Orbisk.html");
    if (!QFile::exists(file))
        return false;
    HelpWindow::showHelp(HelpWindow::section(QUrl::fromLocalFile(file), section), parent);
    return true;
}

} // namespace

void TavilaApplication::applyStyle()
{
    const beacon::ROperator app(m_pSfsDoc, L"/APP");
    if (app.read(L"style_sheet", 0, std::nothrow) != 0) {
        const FilePath folder = folderOf(m_pAtlas->item(L"style_sheets_path"));
        QFile file(qtPath(folder + L"modern.qss"));
        if (!file.open(QIODevice::ReadOnly))
            return;
        QString sheet = QString::fromLatin1(file.readAll());
        // Pictures named in the style sheet are found beside it.
        sheet.replace(QLatin1String("url("), QLatin1String("url(") + qtPath(folder));
        QApplication::setStyle(new ModernStyle());
        qApp->setStyleSheet(sheet);
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(QString());
}

void TavilaApplication::installTranslator()
{
    const QString language = languageAbb();
    if (language == QLatin1String("en"))
        return;
    if (!isPlainName(language)) {
        g_log.warning(false, L"the language '%ls' is no plain name: no translation", language.toStdWString().c_str());
        return;
    }
    const std::wstring folder = m_pAtlas->item(L"lang_path");
    const std::wstring file = L"tavila_" + language.toStdWString() + L".qm";
    if (folder.empty() || !fileExists(folder + file))
        return;
    m_pTranslator = new QTranslator(this);
    if (m_pTranslator->load(QString::fromStdWString(file), qtPath(folder), QString(), QString()))
        QCoreApplication::installTranslator(m_pTranslator);
}

void TavilaApplication::startHelpViewer()
{
    // F1 asks about what the user works in: the active dock's page; the menu asks for the contents.
    const QString section = std::exchange(m_helpByKey, false) ? activeDockSection() : QString();
    const FilePath home = folderOf(m_pAtlas->item(L"help_home"));
    const QString language = languageAbb();
    if (isPlainName(language) && showHelpFile(home + language.toStdWString(), section, m_pMainWindow))
        return;
    showHelpFile(home + L"default", section, m_pMainWindow);
}

QString TavilaApplication::activeDockSection() const
{
    QDockWidget* dock = nullptr;
    for (QWidget* widget = QApplication::focusWidget(); widget && !dock; widget = widget->parentWidget())
        dock = qobject_cast<QDockWidget*>(widget);
    if (!dock || !m_pMainWindow)
        return QString();
    // The input dock holds many dialogs: its page is the current one's.
    if (dock == m_pMainWindow->inputDock() && m_pSubsystems) {
        QString subsystem;
        QString dialog;
        m_pSubsystems->getActiveInputDialog(subsystem, dialog);
        return dialog;
    }
    return dock->objectName();
}

bool TavilaApplication::eventFilter(QObject* watched, QEvent* event)
{
    // The help action's own key (F1) reaches it as a shortcut event, a menu's click does not.
    if (event->type() == QEvent::Shortcut && watched == m_actions.action(QStringLiteral("HELP_CONTENTS")))
        m_helpByKey = true;
    return bss::AnApplication::eventFilter(watched, event);
}

void TavilaApplication::aboutTavilaDialog()
{
    TavilaAboutDlg dialog(m_pMainWindow, configSetVersion());
    dialog.exec();
}

void TavilaApplication::getSettingsWidgets()
{
    emit addSettingsWidget(tr("Application"), QPixmap(QStringLiteral(":/pics/settings.png")),
                           new TavilaSettingsDlg(*this, nullptr));
}

void TavilaApplication::openSettingsDlg(QString initialPageName)
{
    try {
        m_settings.runSettingsDialog(*this, m_pMainWindow, initialPageName);
    } catch (std::exception& ex) {
        VELM_REPORT_CAUGHT("std::exception& ex", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
}

void TavilaApplication::openSettingsDlg()
{
    openSettingsDlg(QString());
}

} // namespace tavila
