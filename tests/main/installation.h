#pragma once

// The program as a user installs and starts it: the configuration that "./setup.sh run" writes
// into temporary user folders, the program started unattended (its boxes answered and noted on
// the standard error stream) and its log read back.

#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orbisk::test {

inline constexpr int kBoundMs = 120000;

class Installation {
public:
    Installation()
    {
        std::filesystem::create_directories(m_dir / "run");
        std::filesystem::permissions(m_dir / "run", std::filesystem::perms::owner_all);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("ORBISK_REGISTRY"));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), path(m_dir / "data"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(m_dir / "config"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(m_dir / "run"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("ORBISK_UNATTENDED"), QStringLiteral("1"));
        writeConfiguration();
    }

    // What "./setup.sh run" does before it starts the program, also after an atlas was built.
    void writeConfiguration() const
    {
        QProcess writer;
        writer.setProcessEnvironment(m_environment);
        writer.start(QStringLiteral("bash"), {QStringLiteral(ORBISK_MAIN_DIR "/write_user_config.sh")});
        EXPECT_TRUE(writer.waitForFinished(kBoundMs));
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }

    // The folder that holds the installation's user folders (its home).
    const std::filesystem::path& home() const { return m_dir.path(); }
    // The user's data folder of the configuration set, where the log and the settings go.
    std::filesystem::path userData() const { return m_dir / "data" / "Rovenna8.0"; }
    std::string log() const { return std::filesystem::exists(userData() / "log.txt") ? readFile(userData() / "log.txt") : ""; }

    void start(QProcess& process, const QStringList& arguments = {}) const { start(process, arguments, m_environment); }
    void start(QProcess& process, const QStringList& arguments, const QProcessEnvironment& environment) const
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORBISK_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(kBoundMs));
    }

    // Waits until the log holds the text; false when the program ended first or the bound passed.
    bool waitForLog(const std::string& text, const QProcess& process) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kBoundMs) {
            if (log().find(text) != std::string::npos)
                return true;
            if (process.state() == QProcess::NotRunning)
                return log().find(text) != std::string::npos;
            QThread::msleep(20);
        }
        return false;
    }

    static int finish(QProcess& process)
    {
        EXPECT_TRUE(process.waitForFinished(kBoundMs));
        return process.exitCode();
    }

    const QProcessEnvironment& environment() const { return m_environment; }
    // The atlas folder that the configuration writer filled.
    std::filesystem::path atlas() const { return m_dir / "data" / "orbisk" / "atlas"; }

private:
    static QString path(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    TempDir m_dir;
    QProcessEnvironment m_environment;
};

// Copies the test run's sample atlas (the fixture sample_atlas builds it from the repository's
// Monaco extract) into the installation's atlas folder and writes the configuration that opens it;
// false, with the test failed, when the fixture did not build it.
bool installSampleAtlas(const Installation& installation);

} // namespace orbisk::test
