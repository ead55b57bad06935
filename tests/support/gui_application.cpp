// The Qt application object of the GUI test programs, for the whole program: offscreen unless
// told otherwise, and DejaVu Sans as the font, so pictures do not depend on the machine's fonts.
// A test program that needs it lists this file among its sources.

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

class GuiApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orbisk_gui_test";
        static char* argv[] = {name, nullptr};
        m_application = new QApplication(argc, argv);
        const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (QFile::exists(dejavu))
            QFontDatabase::addApplicationFont(dejavu);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }
    void TearDown() override
    {
        delete m_application;
        m_application = nullptr;
    }

private:
    QApplication* m_application = nullptr;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiApplication);

} // namespace
