// The Qt application object that events and the serial port layer need, for the whole program.

#include <QCoreApplication>

#include <csignal>

#include <gtest/gtest.h>

namespace {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A peer that closed must show as a failed write, not end the program.
        std::signal(SIGPIPE, SIG_IGN);
        static int argc = 1;
        static char name[] = "orbisk_test";
        static char* argv[] = {name, nullptr};
        m_application = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_application;
        m_application = nullptr;
    }

private:
    QCoreApplication* m_application = nullptr;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
