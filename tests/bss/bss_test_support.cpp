/*
 * Builds the shared fixtures: a document goes to a temporary file with an XML prolog in front and
 * is parsed from there.
 */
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
    // Emptied on reading, so the next call returns only later entries.
    qApp->setProperty("journal", QStringList());
    return journal;
}

} // namespace orbisk::test
