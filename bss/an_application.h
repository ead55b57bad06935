#pragma once

// The application object that every subsystem holds: a QObject distinct from the Qt application
// object, one per process. The main program derives from it, fills in the atlas and the two
// documents, builds its circuits into the circuits table and answers the action-list
// operations from its action holder. Subsystems reach the shared services through it.
//
// This is the framework's part of the object: documents, atlas, circuits, units, status bar,
// language, message boxes, splash screen and main window, and the sounds player. The table
// database and the user-object store join it with their own areas.

#include "bss/rovenna_export.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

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

namespace bss {

class ROVENNA_EXPORT AnApplication : public QObject {
    Q_OBJECT

public:
    // The arguments are not used; they mirror the Qt application object's.
    AnApplication(int& argc, char** argv);
    // Deletes the circuits still in the circuits table, the latest first.
    ~AnApplication() override;

    AtlasComposer* atlasComposer() const { return m_pAtlas; }
    beacon::Doc* sfsDoc() const { return m_pSfsDoc; }
    beacon::Doc* cirDoc() const { return m_pCirDoc; }
    // The circuits by name; the derived application enters each circuit it builds.
    QHash<QString, app::Circuit*>& wires() { return m_wires; }
    velm::UnitConvertor* unitsConvertor() const { return m_pUnits.get(); }
    // Made with the application, its thread running until the application ends.
    sound::ASoundsPlayer* soundsPlayer() const { return m_soundsPlayer.get(); }

    // Sets the unit system of the display texts, then emits unitsSystemChanged.
    void initUnitsConvertor(int unitSystem);

    // False once an exception has been reported in this run; otherwise "/APP/saveuserdataonexit"
    // of the settings document (missing means no).
    bool shouldSaveUserData() const;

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
    QHash<QString, app::Circuit*> m_wires;
    std::unique_ptr<velm::UnitConvertor> m_pUnits;
    std::unique_ptr<sound::ASoundsPlayer> m_soundsPlayer;
};

} // namespace bss
