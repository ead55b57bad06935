#pragma once

// Base of every subsystem: a functional block that lives in a plug-in library, is created by an
// identifier string and talks to the rest of the system only through Qt signals and slots that
// circuits connect by object name (app::Circuit).
//
// A plug-in library exports, with C linkage:
//   bss::ASubsystem* createSys(const char* id, bss::AnApplication* application);
//     the subsystem whose identifier equals id exactly (letter case included), else null;
//   void destroySys(bss::ASubsystem* subsystem);
//     deletes what createSys made (null is ignored), so a library frees its own objects.
//
// Plug-ins are loaded only by plain file name from the program's own folder (or the folder the
// program names): names from documents never reach the system's library search.
//
// The allow-list tells a subsystem on which sender names its name-taking slots may act: a wire
// that carries allow_only names registers them with its slot text; such a slot asks
// isNameAllowed(name, its own signature) and ignores every other name. Keys are
// name + "|" + slot signature with every blank removed (the name is kept as it is).

#include "common/rovenna_export.h"

#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

class AtlasComposer;
class QLibrary;
class QMenu;
class QWidget;

namespace beacon {
class Doc;
}

namespace bss {

class AMap;
class AnApplication;

class ROVENNA_EXPORT ASubsystem : public QObject {
    Q_OBJECT

public:
    explicit ASubsystem(AnApplication& application);
    ~ASubsystem() override;

    // Sets the initialised flag, then re-reads every document there is.
    virtual void init();
    // Clears the allow-list.
    virtual void free();
    // Stores the map (null when none is open), then mapChanged.
    virtual void setMap(AMap* map);
    virtual void mapChanged();
    // Appends the identifiers of the subsystems that must be initialised first.
    virtual void dependencies(QStringList& first, QStringList& second);
    virtual void xmlDocumentsChanged(bool bPDCDocChanged, bool bSFSDocChanged, bool bMapDocChanged);
    // Drops everything held of the table database before it is rebuilt.
    virtual void tieBaseShutDown();

    AnApplication& app() const { return m_app; }
    AMap* map() const { return m_pMap; }
    QLibrary* library() const { return m_pLibrary; }
    bool initialized() const { return m_initialized; }

    beacon::Doc* sfsDoc() const;
    beacon::Doc* cirDoc() const;
    // Null while no map is set.
    beacon::Doc* mapDoc() const;
    AtlasComposer& atlasComposer() const;
    void showStatusBarMessage(const QString& message, const QString& section, int timeout) const;

    void setLibrary(QLibrary* library) { m_pLibrary = library; }
    void setAllowedName(bool allow, const QString& name, const QString& slot);

    // Loads the library (a plain file name) from the directory, or from the program's folder when
    // the directory is empty, and creates the subsystem of that identifier; it is named after the
    // identifier and keeps a library object of its own. Throws velm::exception on any failure.
    static ASubsystem* createSysFromLib(AnApplication& application, const QString& id, const QString& directory,
                                        const QString& library);
    // Destroys a subsystem through its library's destroySys; the library stays loaded, so code of
    // the library that queued events still reach remains valid.
    static void destroySysFromLib(ASubsystem* subsystem);

public slots:
    virtual void getSettingsWidgets();
    virtual void getUserObjectsCopyMenus();

signals:
    void newInputDialog(QString subsystemID, QString dialogName, QString dialogID, QWidget* pWidget);
    void activateInputDialog(QString subsystemID, QString dialogID);
    void newOutputDialog(QString subsystemID, QString dialogName, int groupID, QWidget* pWidget);
    void showOutputDialog(QString subsystemID, QString dialogName);
    void hideOutputDialog(QString subsystemID, QString dialogName);
    void activateOutputDialog(QString subsystemID, QString dialogName);
    void addSettingsWidget(QString settingsPageTitle, QPixmap settingsPixmap, QWidget* pSettingsWidget);
    void newUserObjectsCopyMenu(QString name, QMenu* pSubMenu);

protected:
    bool isNameAllowed(const QString& name, const QString& slot) const;

private:
    static QString allowKey(const QString& name, const QString& slot);

    bool m_initialized = false;
    AnApplication& m_app;
    AMap* m_pMap = nullptr;
    QLibrary* m_pLibrary = nullptr;
    QSet<QString> m_allowed;
};

} // namespace bss

// The two exports of every subsystem plug-in library, declared here so that a library's
// definitions get the right signature and are exported.
extern "C" {
__attribute__((visibility("default"))) bss::ASubsystem* createSys(const char* id, bss::AnApplication* application);
__attribute__((visibility("default"))) void destroySys(bss::ASubsystem* subsystem);
}
