#pragma once

// The running program: the Qt application object TavilaApplicationQt owns the application object
// TavilaApplication, which every part of the program reaches through it. TavilaApplication starts
// the program (init), orders and informs the subsystems of all circuits, shuts the program down
// saving its settings (quiting), and offers the style, translation, help, about and settings
// services. It is also the FrameHost of the main window.

#include "app/action_holder.h"
#include "bss/a_map.h"
#include "bss/an_application.h"
#include "bss/block_state.h"
#include "common/tm_point.h"
#include "common/tm_rect.h"
#include "main/frame_host.h"
#include "main/position_marks.h"
#include "main/tavila_main_window.h"
#include "main/tavila_map.h"
#include "main/tavila_settings.h"
#include "main/tavila_subsystems.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QTranslator;
class QWidget;
class TCPServer;

namespace bss {
class ASubsystem;
}

namespace tavila {

class TavilaApplication : public bss::AnApplication, public FrameHost {
    Q_OBJECT

public:
    TavilaApplication(int& argc, char** argv);
    ~TavilaApplication() override;

    // The start-up sequence; true when the event loop may run.
    bool init();
    // The exit code when init returned false: -1, or 0 after the options were shown.
    int failedStartExitCode() const { return m_failedStartExitCode; }

    bss::AMap* map() const { return m_pMap; }
    TavilaMap* tavilaMap() const { return m_pMap; }
    PositionMarks& positionMarks() { return m_positionMarks; }
    TavilaMainWindow* tavilaMainWindow() const { return m_pMainWindow; }
    TavilaSubsystems* tavilaSubsystems() const { return m_pSubsystems; }
    const QString& version() const { return m_version; }
    const QString& logFile() const { return m_logFile; }
    bool startWithDefaults() const override { return m_bStartWithDefaults; }
    TCPServer* tcpServer() const;
    // "TAVILASETTINGS", which the application circuit registers.
    TavilaSettings* settingsObject() { return &m_settings; }

    // The application of the running program; null before it is made and after it is gone.
    static TavilaApplication* instance();

    // Reorders the list so that no subsystem stands before one that its dependencies name. A
    // cycle of dependencies still ends, with every subsystem once.
    static void sortSubsystemsByDependencies(QList<bss::ASubsystem*>& subsystems);
    // Mode 1 shows the input dock afterwards, 0 hides it, -1 keeps it as it was (shown when it
    // had no tabs).
    void initSubsystems(int inputDockMode) override;
    void initSubsystem(bss::ASubsystem* subsystem);
    void changeOpenedSheets(const QStringList& sheets);
    // Writes "/APP/opened_sheets" and the settings file at once, as the open sheets changed.
    void keepOpenedSheets();

    // Opens the map over the sheets, closing the previous one first; restoring brings back the
    // views of the last run instead of the map's default rectangle. Failures are reported.
    void openMap(const QStringList& sheets, bool restoring);
    // The position marks, the input dialogs' layout and the map of the last run.
    void restoreSession();
    void openMapAtStartup();

    void applyStyle();
    void installTranslator();
    // Starts a command server for each "-tcpserver" argument, in order, and hears its destinations.
    void startTcpServers(const QStringList& arguments);

    // FrameHost
    bss::AnApplication* application() override { return this; }
    app::ActionHolder* actionHolder() override { return &m_actions; }
    TavilaSubsystems* subsystems() override { return m_pSubsystems; }
    QStringList positionMarkNames() override;
    std::wstring atlasItem(const std::wstring& key) override;

    void populateActionList(const QString& name, QStringList& names) override;
    void populateActionList(const QString& name, QWidget* target) override;
    void activateDefaultAction(const QString& name) override;
    void showStatusBarMessage(const QString& message, const QString& section, int timeout) const override;

signals:
    void addSettingsWidget(QString settingsPageTitle, QPixmap settingsPixmap, QWidget* pSettingsWidget);
    void isMap(bool bIsMap);
    void setBlockState(BlockState state);
    void adaptView(Point32bit center, int zoom, int rotation);
    void adaptView(Rect32bit geoRectangle);
    void vtWizard();
    // A destination that a command client asked for, in the texts it sent.
    void navigateDestination(QString lat, QString lon);

public slots:
    void spreadXMLDocumentsChanges(bool acmChanged, bool sfsChanged, bool mapChanged) override;
    void spreadTieBaseShutDown();
    void aboutTavilaDialog();
    void openSettingsDlg(QString initialPageName);
    void openSettingsDlg();
    void getSettingsWidgets();
    void chooseMap();
    void closeMap();
    void addPositionMark();
    void openPositionMark(int iPositionMark);
    void editPositionMarks();
    void startHelpViewer();
    // From the command servers: logged, then passed on as the signal of the same name.
    void navigateDest(const QString& lat, const QString& lon);

protected slots:
    void objectDestroyed(QObject* pObject);

protected:
    void quiting() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool initSequence();
    // The help section of the dock that holds the keyboard focus (the current input dialog's in
    // the input dock); empty outside the docks.
    QString activeDockSection() const;
    // The units and the time shift of "/APP".
    void readUnitsAndTimeShift();
    void buildApplicationCircuits();
    void saveOpenedSheets();
    // The settings document into the user's copy, unless an exception was recorded.
    void writeSettingsFile();
    void restoreInputDialogsLayout();
    void setMainWindowIconSize();
    void deleteApplicationCircuits();

    QPointer<TavilaMainWindow> m_pMainWindow;
    QPointer<QTranslator> m_pTranslator;
    app::ActionHolder m_actions;
    bool m_bStartWithDefaults = false;
    TavilaSettings m_settings;
    QPointer<TavilaMap> m_pMap;
    // The open map as it was made: the guarded pointer is already null when its destroyed()
    // arrives, so the comparison needs this copy.
    const QObject* m_pMapObject = nullptr;
    PositionMarks m_positionMarks;
    QPointer<TavilaSubsystems> m_pSubsystems;
    QString m_version;
    QString m_logFile;
    QPointer<TCPServer> m_pTcpServer;
    int m_failedStartExitCode = -1;
    // The help was asked for by its key, not from the menu.
    bool m_helpByKey = false;
};

// Which Space keys also go to the map window, so that Space held anywhere but in a text editor
// holds the map's move tool: one press and its release per key, wherever the key is delivered.
class SpaceForwarding {
public:
    // Whether the key event, on its way to the receiver, is to be handed to the map widget too.
    bool forwards(const QObject* receiver, const QKeyEvent& key, const QWidget* map);

private:
    bool m_pressForwarded = false;
};

class TavilaApplicationQt : public QApplication {
    Q_OBJECT

public:
    TavilaApplicationQt(int& argc, char** argv);
    ~TavilaApplicationQt() override;

    TavilaApplication* application() const { return m_pApplication; }

    // Space also reaches the active map window; nothing to forward to until a map is open.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    TavilaApplication* m_pApplication;
    SpaceForwarding m_space;
};

// The command-line options box's text.
QString commandLineOptionsText();
// Whether a name from the settings or the command line is a plain name that stays in its folder.
bool isPlainName(const QString& name);

} // namespace tavila
