#pragma once

// What the framework's tests share: the Qt application object (offscreen), an application
// object that answers the action-list operations from a holder, circuit documents written to a
// temporary folder, and the journal that the test plug-in keeps on the Qt application object.

#include "app/action_holder.h"
#include "beacon/doc.h"
#include "bss/an_application.h"
#include "tests/beacon/beacon_test_support.h"
#include "tests/support/test_support.h"

#include <QStringList>

#include <memory>
#include <ostream>
#include <string>

// Failures show Qt texts as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace orbisk::test {

class TestApplication : public bss::AnApplication {
public:
    TestApplication();

    void setDocuments(beacon::Doc* settings, beacon::Doc* circuits)
    {
        m_pSfsDoc = settings;
        m_pCirDoc = circuits;
    }
    void setHolder(const app::ActionHolder* holder) { m_holder = holder; }

    void populateActionList(const QString& name, QStringList& names) override;
    void populateActionList(const QString& name, QWidget* target) override;
    void activateDefaultAction(const QString& name) override;

    int quitings = 0;

protected:
    void quiting() override { ++quitings; }

private:
    const app::ActionHolder* m_holder = nullptr;
};

// A document of the given text, read from a file in its own temporary folder.
class FixtureDoc {
public:
    explicit FixtureDoc(const std::string& xml);
    beacon::Doc* get() { return &m_doc; }

private:
    TempDir m_dir;
    beacon::Doc m_doc;
};

// The test plug-in's journal of frees, calls and destructions, emptied by takeJournal.
QStringList takeJournal();

} // namespace orbisk::test
