#pragma once

// What the main window, its helpers and the open map need of the running program: the
// application object with its documents, the action holder, the dialog docks' keeper, the
// position marks, the atlas items, and the passes over all subsystems. The program's application
// object provides it and registers itself here at start-up; tests register a small one of their
// own.

#include <QStringList>

#include <string>

namespace app {
class ActionHolder;
}
namespace bss {
class AnApplication;
}

namespace tavila {

class TavilaSubsystems;

class FrameHost {
public:
    virtual ~FrameHost() = default;

    virtual bss::AnApplication* application() = 0;
    virtual app::ActionHolder* actionHolder() = 0;
    virtual TavilaSubsystems* subsystems() = 0;
    // The names of the position marks, in list order.
    virtual QStringList positionMarkNames() = 0;
    // The text of an application item of the atlas ("sfs_settings", "default_layout_dat").
    virtual std::wstring atlasItem(const std::wstring& key) = 0;

    // Whether the run reads the settings and the map document from their default copies.
    virtual bool startWithDefaults() const = 0;
    // Hands the open map to every subsystem; the mode says what becomes of the input dock (1
    // shown, 0 hidden, -1 as it was).
    virtual void initSubsystems(int inputDockMode) = 0;
    virtual void spreadXMLDocumentsChanges(bool acmChanged, bool sfsChanged, bool mapChanged) = 0;

    static FrameHost* instance() { return s_instance; }
    static void setInstance(FrameHost* host) { s_instance = host; }

private:
    static inline FrameHost* s_instance = nullptr;
};

} // namespace tavila
