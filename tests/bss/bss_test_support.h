#pragma once

// What the framework's tests share: the Qt application object (offscreen), an application
// object, documents written to a temporary folder, and the journal that the test plug-in keeps
// on the Qt application object.

#include "app/action_holder.h"
#include "beacon/doc.h"
#include "bss/a_map.h"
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
    void setAtlas(AtlasComposer* atlas) { m_pAtlas = atlas; }

    // The program answers these from its action holder; the framework's tests need none, a test
    // of a menu gives one (the program's own lists, say).
    void setActionHolder(const app::ActionHolder* holder) { m_pHolder = holder; }
    void populateActionList(const QString& list, QStringList& names) override
    {
        if (m_pHolder)
            m_pHolder->populateActionList(list, names);
    }
    void populateActionList(const QString& list, QWidget* target) override
    {
        if (m_pHolder)
            m_pHolder->populateActionList(list, target);
    }
    void activateDefaultAction(const QString&) override {}

    int quitings = 0;

protected:
    void quiting() override { ++quitings; }

private:
    const app::ActionHolder* m_pHolder = nullptr;
};

// The open map as far as the framework knows it.
class TestMap : public bss::AMap {
public:
    using AMap::AMap;
    void cbkGetMapViewParent(QMdiArea*& workspace) override { workspace = nullptr; }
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
