// The host callbacks as a tracking hardware calls them from a worker thread: each report reaches
// the GUI thread as a signal, a batch of positions only with its last one, and questions are
// asked one at a time and answered by the user in the GUI thread (or by the box itself in time).

#include "plugins/tracker/tracker_subsystem.h"
#include "plugins/tracker/vehicles_manager_qt.h"
#include "tests/plugins/tracker/fake_hardware.h"
#include "tests/plugins/tracker/tracker_fixture.h"
#include "vehicles/vehicle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace {

using tracker::TrackerSubsystem;
using tracker_test::FakeHardware;
using tracker_test::TrackerFixture;

// What the GUI thread received, and in which thread.
class Recorder : public QObject {
    Q_OBJECT

public:
    QStringList lines;
    std::vector<vhl::VhlData> positions;
    std::vector<uint> counts;
    std::vector<bool> lockedOnArrival;
    QStringList statuses;
    bool allInGuiThread = true;

public slots:
    void showConnectionTerminalMessage(uint vehicleId, uint actionId, QString actionName, QString vehicleName,
                                       QString status, QString message, bool bIsErrorMessage,
                                       bool bRewriteLastMessage, bool bActionFinished)
    {
        check();
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(actionName, vehicleName, status.isNull() ? QStringLiteral("(null)") : status, message)
                         .arg(bIsErrorMessage)
                         .arg(bRewriteLastMessage)
                         .arg(bActionFinished));
        EXPECT_NE(vehicleId, 0u);
        EXPECT_NE(actionId, 0u);
    }
    void newVhlDataReceived(vehicles::Vehicle* pVehicle, vhl::VhlData vhlData, uint iVhlData, bool)
    {
        check();
        positions.push_back(vhlData);
        counts.push_back(iVhlData);
        lockedOnArrival.push_back(pVehicle->deletionLocked());
    }
    void actionAdditionalStatusChanged(uint, QString statusAdditionalInfo)
    {
        check();
        statuses.append(statusAdditionalInfo);
    }

private:
    void check()
    {
        if (QThread::currentThread() != qApp->thread())
            allInGuiThread = false;
    }
};

// A tracker with the fake hardware loaded, one vehicle and one action of it.
class HostCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fixture.installPlugin("fakeTrackingUnit", "thdFake.so");
        TrackerSubsystem& subsystem = m_fixture.start();
        ASSERT_EQ(subsystem.trackingHardwares().size(), 1u);
        m_hardware = static_cast<FakeHardware*>(subsystem.trackingHardwares().front());
        m_vehicle = subsystem.vehiclesManager()->vehicleAdd(L"Van 7", L"", nullptr);
        ASSERT_NE(m_vehicle, nullptr);
        for (const char* signal :
             {SIGNAL(showConnectionTerminalMessage(uint, uint, QString, QString, QString, QString, bool, bool, bool)),
              SIGNAL(newVhlDataReceived(vehicles::Vehicle*, vhl::VhlData, uint, bool)),
              SIGNAL(actionAdditionalStatusChanged(uint, QString))}) {
            const QByteArray slot = QByteArray("1") + QByteArray(signal + 1);
            ASSERT_TRUE(QObject::connect(&subsystem, signal, &m_recorder, slot.constData()));
        }
    }
    void TearDown() override { m_action.reset(); }
    // An action of the vehicle, which holds it from deletion while it exists.
    thd::VehicleAction& action()
    {
        const thd::TrackingHardwareAction run(*m_hardware->actionDefinition("locate"),
                                              thd::TrackingHardwareAction::uniqueId(), 0, 0, "");
        m_action = std::make_unique<thd::VehicleAction>(run, *m_vehicle, device::DeviceTypeTcpIp, false);
        return *m_action;
    }

    // Runs the work in a thread of its own and serves the GUI thread's events until it is done
    // and the events it posted are delivered.
    static void fromWorker(const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
        QCoreApplication::processEvents();
    }

    static vhl::VhlData at(int x, int y)
    {
        vhl::VhlData record;
        record.setCoordinate(TmPoint<int>(x, y));
        return record;
    }

    TrackerFixture m_fixture;
    FakeHardware* m_hardware = nullptr;
    vehicles::Vehicle* m_vehicle = nullptr;
    std::unique_ptr<thd::VehicleAction> m_action;
    Recorder m_recorder;
};

// Clicks the message boxes that appear, by their text, and records what it saw.
class BoxClicker : public QObject {
public:
    explicit BoxClicker(std::map<QString, QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &BoxClicker::tick);
        m_timer.start();
    }
    // Called once for a box of that text before it is answered.
    std::map<QString, std::function<void()>> onFirstSight;
    QStringList seen;
    int mostAtOnce = 0;

private:
    void tick()
    {
        QList<QMessageBox*> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                open.append(box);
        mostAtOnce = std::max(mostAtOnce, static_cast<int>(open.size()));
        for (QMessageBox* box : open) {
            const QString text = QTextDocumentFragmentText(box->text());
            if (box->property("tracker_test_seen").toBool())
                continue;
            box->setProperty("tracker_test_seen", true);
            seen.append(text);
            if (auto hook = onFirstSight.find(text); hook != onFirstSight.end()) {
                hook->second();
                return;
            }
            const auto answer = m_answers.find(text);
            if (answer != m_answers.end())
                box->button(answer->second)->click();
            return;
        }
    }
    // The plain text of a box shown as converted plain text.
    static QString QTextDocumentFragmentText(const QString& html)
    {
        QString text = html;
        text.remove(QStringLiteral("<p>")).remove(QStringLiteral("</p>"));
        return text.trimmed();
    }

    std::map<QString, QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};

} // namespace

TEST_F(HostCallbacks, ReportsFromAWorkerThreadArriveInTheGuiThread)
{
    const std::vector<vhl::VhlData> batch{at(100, 200), at(110, 210), at(120, 220)};
    fromWorker([&] {
        m_hardware->newVhlData(*m_vehicle, at(1, 2), 1, false);
        m_hardware->newVhlData(*m_vehicle, batch, 3, true);
        m_hardware->newVhlData(*m_vehicle, std::vector<vhl::VhlData>{}, 0, true);
    });
    // The vehicle cannot be deleted while a position naming it is on its way, and is free after.
    EXPECT_EQ(m_recorder.lockedOnArrival, (std::vector<bool>{true, true}));
    EXPECT_FALSE(m_vehicle->deletionLocked());
    thd::VehicleAction& locate = action();
    fromWorker([&] {
        m_hardware->connectionTerminalMessage(locate, std::wstring(L"Asking the unit"), true);
        m_hardware->connectionTerminalError(locate, std::wstring(L"No reply"));
        for (const std::uint32_t info : {0u, 1u, 2u, 3u}) {
            locate.setStatusAdditionalInfo(info);
            m_hardware->actionStatusAdditionalInfoChanged(locate);
        }
    });
    EXPECT_TRUE(m_recorder.allInGuiThread);
    EXPECT_EQ(m_recorder.lines, (QStringList{"Locate|Van 7|(null)|Asking the unit|0|1|0", "Locate|Van 7|(null)|No reply|1|0|0"}));
    // A batch signals only its last position, with the batch's count.
    ASSERT_EQ(m_recorder.positions.size(), 2u);
    EXPECT_EQ(m_recorder.positions[0], at(1, 2));
    EXPECT_EQ(m_recorder.positions[1], at(120, 220));
    EXPECT_EQ(m_recorder.counts, (std::vector<uint>{1, 3}));
    EXPECT_EQ(m_recorder.statuses, (QStringList{"Received by VTU", "Received by remote device"}));
}

TEST_F(HostCallbacks, AMessageIsShownAsPlainTextWithItsIcon)
{
    fromWorker([&] {
        m_hardware->message(L"Server <b>news</b>", false);
        m_hardware->message(L"Login refused", true);
    });
    ASSERT_EQ(tracker_test::shownMessages().size(), 2);
    EXPECT_TRUE(tracker_test::shownMessages()[0].startsWith("Tracking|"));
    EXPECT_TRUE(tracker_test::shownMessages()[0].contains("&lt;b&gt;news&lt;/b&gt;"));
    EXPECT_TRUE(tracker_test::shownMessages()[1].contains("Login refused"));
}

TEST_F(HostCallbacks, TwoWorkersAskingAtOnceGetTwoBoxesOneAfterTheOther)
{
    BoxClicker clicker({{"Overwrite the unit's settings?", QMessageBox::No}, {"Clear the history?", QMessageBox::Yes}});
    std::atomic<int> answers{0};
    std::atomic<bool> first{true}, second{false};
    std::thread one([&] {
        first = m_hardware->questionUser(L"Overwrite the unit's settings?", true);
        ++answers;
    });
    std::thread two([&] {
        second = m_hardware->questionUser(L"Clear the history?", false);
        ++answers;
    });
    QElapsedTimer clock;
    clock.start();
    while (answers < 2 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    one.join();
    two.join();
    EXPECT_EQ(clicker.seen.size(), 2);
    EXPECT_EQ(clicker.mostAtOnce, 1);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
}

TEST_F(HostCallbacks, AQuestionLeftAloneAnswersItsDefaultInTime)
{
    TrackerSubsystem::setQuestionTimeout(1);
    std::atomic<int> answers{0};
    std::atomic<bool> answer{true};
    std::thread worker([&] {
        answer = m_hardware->questionUser(L"Nobody here?", false);
        ++answers;
    });
    while (answers < 1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    TrackerSubsystem::setQuestionTimeout(15);
    EXPECT_FALSE(answer);
}

TEST_F(HostCallbacks, TheGuiThreadAsksAtOnceWhileAWorkersQuestionIsOpen)
{
    BoxClicker clicker({{"Worker question?", QMessageBox::Yes}, {"GUI question?", QMessageBox::No}});
    std::atomic<int> answers{0};
    bool guiAnswer = true;
    // While the worker's box is open, the GUI thread asks (from an event of its own, so that the
    // clicker keeps running), and only then the worker's box is answered.
    clicker.onFirstSight["Worker question?"] = [&] {
        QTimer::singleShot(0, [&] {
            guiAnswer = m_hardware->questionUser(L"GUI question?", true);
            ++answers;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    box->button(QMessageBox::Yes)->click();
        });
    };
    std::atomic<bool> workerAnswer{false};
    std::thread worker([&] {
        workerAnswer = m_hardware->questionUser(L"Worker question?", false);
        ++answers;
    });
    QElapsedTimer clock;
    clock.start();
    while (answers < 2 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(clicker.seen, (QStringList{"Worker question?", "GUI question?"}));
    EXPECT_FALSE(guiAnswer);
    EXPECT_TRUE(workerAnswer);
}

#include "test_host_callbacks.moc"
