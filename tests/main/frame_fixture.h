#pragma once

// A main window as the program sets it up, over a small circuit document and settings document
// in a temporary folder: the action holder, the dialog docks' keeper, position marks and the
// atlas items the layouts need.

#include "app/action_holder.h"
#include "beacon/doc.h"
#include "main/frame_host.h"
#include "main/tavila_main_window.h"
#include "main/tavila_subsystems.h"
#include "tests/bss/bss_test_support.h"

#include <QStringList>

#include <memory>

class QMessageBox;

namespace orbisk::test {

// The settings document's "/APP": a default layout with a toolbar of the program's own
// ("mainToolbar") and two made in the editor (toolbar2, toolbar7).
extern const char* const kDefaultLayout;

class FrameFixture : public tavila::FrameHost {
public:
    // The window is set up unless told otherwise; app is placed inside "<settings><APP>".
    explicit FrameFixture(const std::string& app = kDefaultLayout, bool setup = true);
    ~FrameFixture() override;

    bss::AnApplication* application() override { return &m_application; }
    app::ActionHolder* actionHolder() override { return &m_holder; }
    tavila::TavilaSubsystems* subsystems() override { return m_subsystems.get(); }
    QStringList positionMarkNames() override { return marks; }
    std::wstring atlasItem(const std::wstring& key) override;
    bool startWithDefaults() const override { return defaults; }
    void initSubsystems(int inputDockMode) override { passes << QStringLiteral("init %1").arg(inputDockMode); }
    void spreadXMLDocumentsChanges(bool acm, bool sfs, bool map) override
    {
        passes << QStringLiteral("changes %1%2%3").arg(int(acm)).arg(int(sfs)).arg(int(map));
    }

    tavila::TavilaMainWindow& window() { return *m_window; }
    beacon::Doc& settings() { return m_settings; }
    TestApplication& app() { return m_application; }
    const TempDir& dir() const { return m_dir; }
    // The settings document as text, for asserting on what was written.
    std::string settingsText();

    QStringList marks;
    bool defaults = false;
    // The passes over all subsystems that were asked for, in order.
    QStringList passes;
    // Titles and texts of the message boxes answered (with Ok) during the test.
    static QStringList s_boxes;

    // Saves the widget's picture as <name>.png beside the test program.
    static void screenshot(QWidget& widget, const QString& name);

private:
    static int answerBox(QMessageBox& box);

    TempDir m_dir;
    ScopedEnv m_dataHome;
    ScopedEnv m_registry;
    TestApplication m_application;
    beacon::Doc m_settings;
    beacon::Doc m_circuits;
    QWidget m_actionParent;
    app::ActionHolder m_holder;
    std::unique_ptr<tavila::TavilaMainWindow> m_window;
    std::unique_ptr<tavila::TavilaSubsystems> m_subsystems;
};

// The entries of a menu, one per item: "-" for a separator, "text>" for a submenu, a "*" after a
// checked entry and a "~" before a disabled one.
QString menuEntries(const QWidget& menu);

} // namespace orbisk::test
