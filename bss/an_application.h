#pragma once

// The application object that every subsystem holds: a QObject distinct from the Qt application
// object, one per process. The main program derives from it, fills in the atlas and the two
// documents, builds its circuits into the circuits table and answers the action-list
// operations from its action holder. Subsystems reach the shared services through it.
//
// It owns what the plug-ins share: the database configuration, the user-object store with its
// saving storage, the user-object actions, the unit converter, the sounds player and the table
// database of the open map with its driver and code-table loader.

#include "common/rovenna_export.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>

class AtlasComposer;
class QMessageBox;
class QSplashScreen;
class QWidget;

namespace beacon {
class Doc;
}
namespace app {
class Circuit;
}
namespace velm {
class UnitConvertor;
}
namespace sound {
class ASoundsPlayer;
}
namespace tie {
class base;
}
namespace tie_engine {
class driverTtr;
}
namespace tie_deps {
class DbsConfig;
class RelationLoader;
} // namespace tie_deps
namespace kanagom {
class tube;
class wholeSerialise;
} // namespace kanagom

namespace bss {

class UserObjectsActions;

class ROVENNA_EXPORT AnApplication : public QObject {
    Q_OBJECT

public:
    // The arguments are not used; they mirror the Qt application object's.
    AnApplication(int& argc, char** argv);
    // Deletes the circuits still in the circuits table, the latest first, while the store and
    // the other shared objects that their subsystems may still reach are alive; then those.
    ~AnApplication() override;

    AtlasComposer* atlasComposer() const { return m_pAtlas; }
    tie_deps::DbsConfig* dbsConfig() const { return m_pDbsConfig.get(); }
    beacon::Doc* sfsDoc() const { return m_pSfsDoc; }
    beacon::Doc* cirDoc() const { return m_pCirDoc; }
    // The circuits by name; the derived application enters each circuit it builds.
    QHash<QString, app::Circuit*>& wires() { return m_wires; }
    UserObjectsActions* userObjectsActions() const { return m_pUserObjectsActions.get(); }
    velm::UnitConvertor* unitsConvertor() const { return m_pUnits.get(); }
    // The table database of the open map; null while none is made.
    tie::base* base() const { return m_pBase.get(); }
    // The user-object store; its storage ("whole") saves profiles to tables.
    kanagom::tube* tube() const { return m_pTube.get(); }
    // Made with the application, its thread running until the application ends.
    sound::ASoundsPlayer* soundsPlayer() const { return m_soundsPlayer.get(); }

    // Sets the unit system of the display texts, then emits unitsSystemChanged.
    void initUnitsConvertor(int unitSystem);

    // A new table database over the opened sheets of the atlas, with the code tables of the
    // database configuration and the code books of the atlas item "dbs_codebooks"; the previous
    // one is freed first. Throws velm::exception without an atlas; failures of the engines pass.
    void initTieBase();
    // Frees the table database with its driver and code tables; nothing when there is none.
    void freeTieBase();
    // Builds a new table database as initTieBase does while the current one stays usable as the
    // previous database until deleteOldTieBase (an older previous one is deleted first).
    void createNewTieBase();
    void deleteOldTieBase();

    // False once an exception has been reported in this run; otherwise "/APP/saveuserdataonexit"
    // of the settings document (missing means no).
    bool shouldSaveUserData() const;

    // Closes every sheet, then opens the listed ones (ids the atlas does not know are passed on
    // as they are). The sheet "outerworld_ta" follows "europe_ta" when the atlas has it: open
    // while "europe_ta" is open or partly open, closed otherwise.
    void openSheets(const QStringList& sheetIds) const;
    // The open sheets that have no sub-sheets, in atlas order: text ids and atlas indexes.
    QStringList openedSheets() const;
    std::set<unsigned short> openedSheetsIds() const;

    virtual void populateActionList(const QString& name, QStringList& names) = 0;
    virtual void populateActionList(const QString& name, QWidget* target) = 0;
    virtual void activateDefaultAction(const QString& name) = 0;
    // An empty section asks for a temporary message shown for timeout milliseconds, a named
    // one for a permanent field of that name. The base shows nothing.
    virtual void showStatusBarMessage(const QString& message, const QString& section, int timeout) const;
    // "/APP/language" of the settings document; empty or "locale_default" gives the first two
    // letters of the system locale's name in lower case.
    virtual QString languageAbb() const;

    // Modal boxes without a parent window. The buttons are QMessageBox::StandardButton codes
    // (0 for none), each optionally or-ed with QMessageBox::Default or QMessageBox::Escape; the
    // result is the code of the button pressed. A visible splash screen is hidden meanwhile.
    static int messageInformation(const QString& caption, const QString& text, int button0, int button1 = 0,
                                  int button2 = 0);
    static int messageQuestion(const QString& caption, const QString& text, int button0, int button1 = 0,
                               int button2 = 0);
    static int messageWarning(const QString& caption, const QString& text, int button0, int button1 = 0,
                              int button2 = 0);
    static int messageCritical(const QString& caption, const QString& text, int button0, int button1 = 0,
                               int button2 = 0);
    static void messageAbout(const QString& caption, const QString& text);
    static void messageAboutQt(const QString& caption);

    // Answers every box of the helpers above in place of a person (tests, unattended runs): it
    // gets the box as it would be shown and returns the code of the button to press. Null
    // restores the modal boxes.
    using MessageAnswerer = int (*)(QMessageBox& box);
    static void setMessageAnswerer(MessageAnswerer answerer);
    // A box the caller built (its own buttons, parent and default), shown modally or answered
    // like the helpers' boxes; the result is the box's exec() result, or the answerer's.
    static int execMessageBox(QMessageBox& box);

    // File dialogs of the plug-ins: the name chosen, or an empty text when none was. A file-name
    // answerer takes the dialog's place (tests, unattended runs): it gets whether a file is to be
    // saved, the title, the start path and the filter, and returns the name. Null restores the
    // dialogs.
    using FileNameAnswerer = QString (*)(bool save, const QString& caption, const QString& path,
                                         const QString& filter);
    static void setFileNameAnswerer(FileNameAnswerer answerer);
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
    static QString openFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter);

    static void showSplashScreen();
    static void hideSplashScreen();
    // The first top-level widget that is a QMainWindow, kept once found.
    static QWidget* mainWindow();

    // Set and cleared by the main program; null when there is no splash screen.
    static QSplashScreen* m_pSplashScreen;

signals:
    void unitsSystemChanged();

public slots:
    // quiting, then the end of Qt's event loop.
    void quit();

protected:
    // The derived application saves and closes here.
    virtual void quiting();

    AtlasComposer* m_pAtlas = nullptr;
    beacon::Doc* m_pSfsDoc = nullptr;
    beacon::Doc* m_pCirDoc = nullptr;

private:
    // The steps of initTieBase after freeing: database, code tables, driver.
    void buildTieBase();

    std::unique_ptr<tie_deps::DbsConfig> m_pDbsConfig;
    QHash<QString, app::Circuit*> m_wires;
    std::unique_ptr<UserObjectsActions> m_pUserObjectsActions;
    std::unique_ptr<velm::UnitConvertor> m_pUnits;
    std::unique_ptr<tie::base> m_pBase;
    std::unique_ptr<tie_engine::driverTtr> m_pDriver;
    std::unique_ptr<tie_deps::RelationLoader> m_pRelationLoader;
    // The database that createNewTieBase replaced, kept usable with its code tables until
    // deleteOldTieBase.
    std::unique_ptr<tie::base> m_pOldBase;
    std::unique_ptr<tie_engine::driverTtr> m_pOldDriver;
    std::unique_ptr<tie_deps::RelationLoader> m_pOldRelationLoader;
    std::unique_ptr<kanagom::tube> m_pTube;
    std::unique_ptr<kanagom::wholeSerialise> m_pWholeSerialise;
    std::unique_ptr<sound::ASoundsPlayer> m_soundsPlayer;
};

} // namespace bss
