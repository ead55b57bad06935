/*
 * Helpers the tests share: they put XML into a temporary folder and parse it, turn schemes, wide
 * strings and exceptions into plain strings that can be compared, and insert rows through a
 * tie::query. document builds on writeXml, and text on narrowText.
 */
#include "tie_deps_fixture.h"

#include "common/exception.h"
#include "common/transcoder.h"
#include "tie_base/base.h"
#include "tie_base/query.h"

#include <gtest/gtest.h>

namespace tie_deps_test {

std::wstring sampleConfigPath()
{
    return (std::filesystem::path(TIE_DEPS_DATA) / "dbs_config.xml").wstring();
}

std::wstring writeXml(const orbisk::test::TempDir& dir, const std::string& name, const std::string& xml)
{
    // The XML declaration is added here and may stand only at the very start of a document, so xml
    // must not bring its own.
    orbisk::test::writeFile(dir / name, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml);
    return (dir / name).wstring();
}

std::unique_ptr<beacon::Doc> document(const orbisk::test::TempDir& dir, const std::string& xml, const std::string& name)
{
    std::unique_ptr<beacon::Doc> doc(beacon::Doc::createDoc(beacon::XmlDocument));
    doc->init(writeXml(dir, name, xml).c_str());
    return doc;
}

std::string thrown(const std::function<void()>& run)
{
    // Removed only where the message begins with it. Exceptions not derived from velm::exception
    // pass through to the test.
    static const std::string prefix = "Velmora exception: ";
    try {
        run();
    } catch (const velm::exception& e) {
        const std::string message = e.what();
        return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
    }
    return "nothing thrown";
}

std::string narrowText(const std::wstring& t)
{
    return velm::Transcoder::codepage(t);
}

std::string text(const tie::scheme& sch)
{
    // The bars stay when a part is empty: relation a without outputs or parameters gives "a | |
    // pred |".
    std::string out;
    for (const tie::relItem& rel : sch.relations())
        out += (out.empty() ? "" : ",") + rel.relation();
    out += " |";
    for (const tie::projItem& item : sch.outputs())
        out += " " + item.ref().relation() + "." + item.ref().attribute();
    out += " | " + narrowText(sch.pred().pred().toText()) + " |";
    for (const std::string& param : sch.pred().params())
        out += " " + param;
    return out;
}

void insert(tie::base& db, const std::string& relation, const std::vector<std::string>& columns,
            const std::vector<std::vector<tie::atom>>& values)
{
    std::vector<tie::projItem> items;
    for (const std::string& column : columns)
        items.emplace_back(tie::reference(relation, column));
    tie::query q(&db, tie::scheme(tie::_insert, items, tie::predItem()));
    // A failed ASSERT leaves only this function; the caller runs on without the rows. Each row
    // must list its values in the order of columns.
    ASSERT_TRUE(q.exec());
    for (const std::vector<tie::atom>& row : values)
        q.input(row);
    q.free(false, false);
}

} // namespace tie_deps_test
