#include "tests/bss/bss_test_support.h"

#include <QApplication>
#include <QVariant>

#include <gtest/gtest.h>

namespace orbisk::test {

namespace {
int g_noArguments = 0;
} // namespace

TestApplication::TestApplication() : AnApplication(g_noArguments, nullptr) {}

FixtureDoc::FixtureDoc(const std::string& xml)
{
    writeFile(m_dir / "fixture.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml);
    m_doc.init(wide(m_dir / "fixture.xml").c_str());
}

QStringList takeJournal()
{
    QStringList journal = qApp->property("journal").toStringList();
    qApp->setProperty("journal", QStringList());
    return journal;
}

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_bss";
        static char* argv[] = {name, nullptr};
        m_application = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_application;
        m_application = nullptr;
    }

private:
    QApplication* m_application = nullptr;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace

} // namespace orbisk::test
