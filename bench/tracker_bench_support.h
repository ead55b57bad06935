#pragma once

// What the tracker's benchmarks need to make the tracker subsystem as the program does: an
// application object over a settings document and an atlas, and the Qt application (offscreen).

#include "bench/ratio_reporter.h"
#include "bss/an_application.h"

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <string>

namespace orbisk::bench {

class TrackerBenchApplication : public bss::AnApplication {
public:
    TrackerBenchApplication() : AnApplication(s_argc, nullptr) {}
    void populateActionList(const QString&, QStringList&) override {}
    void populateActionList(const QString&, QWidget*) override {}
    void activateDefaultAction(const QString&) override {}
    void setDocuments(beacon::Doc* settings, beacon::Doc* circuits = nullptr)
    {
        m_pSfsDoc = settings;
        m_pCirDoc = circuits;
    }
    void setAtlas(AtlasComposer* atlas) { m_pAtlas = atlas; }

private:
    static inline int s_argc = 0;
};

// Made at the first call and deleted by the shared main before the program returns (an atEnd
// hook added then, so it runs after the hooks of what was made before it asked for the
// application): among the static destructors it outlived Qt's own statics, and deleting its
// input devices then crashed the program after its figures were out.
inline QApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "orbisk-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        atEnd().push_back([] {
            delete application;
            application = nullptr;
        });
        return new QApplication(argc, argv);
    }();
    return *application;
}

inline void writeTextFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace orbisk::bench
