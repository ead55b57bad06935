#pragma once

// Documents written by the tests, the sample configuration, and readable texts of query
// descriptions.

#include "beacon/doc.h"
#include "tests/support/test_support.h"
#include "tie_base/atom.h"
#include "tie_base/scheme.h"
#include "tie_deps/dbs_config.h"

#include <functional>
#include <memory>
#include <string>

namespace tie_deps_test {

// The configuration of the sample atlas.
std::wstring sampleConfigPath();

// A document holding xml, parsed from a file in dir.
std::unique_ptr<beacon::Doc> document(const orbisk::test::TempDir& dir, const std::string& xml,
                                      const std::string& name = "doc.xml");

// Writes xml into dir and gives its path.
std::wstring writeXml(const orbisk::test::TempDir& dir, const std::string& name, const std::string& xml);

// "rel1,rel2 | out1,out2 | predicate | params", the parts that the builders make.
std::string text(const tie::scheme& sch);

// Translates by putting brackets around the text, so a test sees what went through it.
class BracketTranslate : public tie_deps::TranslateCbk {
public:
    std::wstring translate(const std::wstring& t) override { return t.empty() ? t : L"[" + t + L"]"; }
};

std::string narrowText(const std::wstring& t);

// Inserts the rows into the columns of the relation (a test failure when the insert cannot run).
void insert(tie::base& db, const std::string& relation, const std::vector<std::string>& columns,
            const std::vector<std::vector<tie::atom>>& values);

// The message of the exception that run throws, without the common prefix.
std::string thrown(const std::function<void()>& run);

} // namespace tie_deps_test
