// XML documents: parsing, writing and path evaluation of a generated settings-like document of
// about 10 MB, each beside pugixml (baseline) in the same run.
//
//   Parse   XMLNode::parse of the document's wide text, against pugixml's load_buffer of its UTF-8
//           bytes, with its default options (Pugixml) and keeping everything ours keeps:
//           whitespace texts, comments, the declaration and the document type (PugixmlFull).
//   Load    XPathNode from the file (read, decode, parse), against pugixml's load_file.
//   Write   XMLNode::toText, against pugixml's raw save into memory; Save: saveDocument (atomic,
//           with a byte-order mark), against pugixml's save_file.
//   Path    evaluations of "/sfs/APP/<key>" from the document's top node, 100,000 per run, against
//           pugixml's select_node with the same path (compiled at each call, as ours is) and with
//           a query compiled once.
//
// Measured on a stable allocator: before any run the C library's allocator is told to keep what is
// freed (no trimming, no separate mappings for blocks up to 32 MiB), so a document freed at the end of a
// run does not hand its pages back and fault them in again in the next. Both sides run under the
// same setting; without it the figures mostly measure page faults and swing between runs.
//
// Before any timing the two sides' trees of the document are compared (elements, attributes,
// texts with their whitespace, comments, clear sections, the declaration and the document type,
// each in document order): a difference is printed and fails the program, as the times of two
// different answers compare nothing.
//
// Each pair's ratio (ours / peer) is printed at the end on CPU time, the median of five
// repetitions with their spread, wall time beside it. The goal is for Load, what opening a
// document does (its file's bytes read, decoded and parsed): within 2.5 times pugixml's load_file
// keeping all.
//
// pugixml runs in its strongest honest setups: its defaults (less kept than ours) and the setting
// that keeps what ours keeps, each parsing the bytes in memory; its save raw into memory.

#include "common/filedriver/file_op.h"
#include "common/unicode.h"
#include "common/xml_node.h"
#include "common/xpath_node.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The allocator keeps freed memory for the whole program (see above).
// Blocks above 32 MiB (the largest threshold the allocator takes) are still mapped apart.
[[maybe_unused]] const bool g_stableAllocator = [] {
    return ::mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1 && ::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 &&
           ::mallopt(M_TOP_PAD, 64 << 20) == 1;
}();

constexpr std::size_t kDocumentBytes = 10u << 20;
constexpr int kAppKeys = 200;

// Sections of keys with short values, lists of records with attributes, comments and the odd
// CDATA section, indented with tabs as the settings document is.
std::string makeDocument()
{
    std::mt19937 random(11);
    static const char* const words[] = {"Praha", "Brno", "fast", "rough", "north", "WGS84", "yes", "no", "Vltava"};
    const auto word = [&] { return std::string(words[random() % 9]); };
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE sfs SYSTEM \"sfs.dtd\">\n<!-- settings -->\n<sfs>\n";
    out << "\t<APP>\n";
    for (int k = 0; k < kAppKeys; ++k)
        out << "\t\t<key" << k << ">" << random() % 100000 << "</key" << k << ">\n";
    out << "\t</APP>\n";
    int section = 0;
    while (static_cast<std::size_t>(out.tellp()) < kDocumentBytes) {
        out << "\t<SECTION" << section << " version=\"" << section % 7 << "\">\n\t\t<!-- vehicles of group " << section
            << " -->\n";
        for (int v = 0; v < 40; ++v) {
            out << "\t\t<vehicle id=\"" << random() % 100000 << "\" kind=\"" << word() << "\">\n";
            out << "\t\t\t<name>" << word() << ' ' << word() << "</name>\n";
            out << "\t\t\t<speed>" << random() % 130 << "." << random() % 100 << "</speed>\n";
            out << "\t\t\t<note>" << word() << " &amp; " << word() << "</note>\n";
            if (v % 10 == 0)
                out << "\t\t\t<script><![CDATA[if (a < b) go();]]></script>\n";
            out << "\t\t\t<empty/>\n\t\t</vehicle>\n";
        }
        out << "\t</SECTION" << section << ">\n";
        ++section;
    }
    out << "</sfs>\n";
    return out.str();
}

struct Fixture {
    fs::path folder;
    fs::path file;
    std::string bytes;
    std::wstring text;

    Fixture() : folder(fs::temp_directory_path() / ("orbisk_bench_xml_" + std::to_string(::getpid())))
    {
        fs::create_directories(folder);
        file = folder / "settings.xml";
        bytes = makeDocument();
        std::ofstream(file, std::ios::binary) << bytes;
        text = velm::unicode::fromUtf8(bytes);
        // The first document of the process faults its memory in, for either side: done here once
        // for both, so that no repetition carries it.
        const XMLNode tree = XMLNode::parse(text);
        pugi::xml_document document;
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_full | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    }
    ~Fixture() { fs::remove_all(folder); }
    std::wstring widePath(const char* name) const { return velm::unicode::fromUtf8((folder / name).string()); }
};

constexpr unsigned kPugixmlFull = pugi::parse_full | pugi::parse_ws_pcdata;

std::wstring trimmed(std::wstring_view text)
{
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::wstring(text);
}

// A tree as one line per item in document order, the same form for both sides. Outside the
// root element pugixml keeps no texts, and ours keeps the rest of the document inside the
// declaration that opens it: the whitespace texts there are left out and a declaration has no
// end line.
void describeOurs(const XMLNode& node, bool topLevel, std::wstring& out)
{
    if (node.name()) {
        out += (node.isDeclaration() ? L"<?" : L"<") + std::wstring(node.name());
        for (int a = 0; a < node.nAttribute(); ++a)
            out += L" " + std::wstring(node.getAttributeName(a)) + L"=" +
                   (node.getAttributeValue(a) ? node.getAttributeValue(a) : L"");
        out += L"\n";
    }
    const bool inside = topLevel && (!node.name() || node.isDeclaration());
    for (int i = 0; i < node.contentCount(); ++i) {
        const XMLNode::ContentItem item = node.contentAt(i);
        if (item.kind == XMLNode::ContentElement) {
            describeOurs(item.child, inside, out);
        } else if (item.kind == XMLNode::ContentText) {
            if (!inside || !trimmed(item.text).empty())
                out += L"text " + std::wstring(item.text) + L"\n";
        } else if (item.kind == XMLNode::ContentClear) {
            const std::wstring opening = item.clearOpening;
            const std::wstring kind = opening == L"<!--" ? L"comment " : opening == L"<![CDATA[" ? L"cdata " : L"doctype ";
            out += kind + (kind == L"doctype " ? trimmed(item.clearValue) : std::wstring(item.clearValue)) + L"\n";
        }
    }
    if (node.name() && !node.isDeclaration())
        out += L"</>\n";
}

void describePugixml(const pugi::xml_node& node, std::wstring& out)
{
    const auto wide = [](const char* text) { return velm::unicode::fromUtf8(text); };
    switch (node.type()) {
    case pugi::node_element:
    case pugi::node_declaration:
        out += (node.type() == pugi::node_declaration ? L"<?" : L"<") + wide(node.name());
        for (const pugi::xml_attribute& a : node.attributes())
            out += L" " + wide(a.name()) + L"=" + wide(a.value());
        out += L"\n";
        for (const pugi::xml_node& child : node.children())
            describePugixml(child, out);
        if (node.type() == pugi::node_element)
            out += L"</>\n";
        break;
    case pugi::node_pcdata: out += L"text " + wide(node.value()) + L"\n"; break;
    case pugi::node_cdata: out += L"cdata " + wide(node.value()) + L"\n"; break;
    case pugi::node_comment: out += L"comment " + wide(node.value()) + L"\n"; break;
    case pugi::node_doctype: out += L"doctype " + trimmed(wide(node.value())) + L"\n"; break;
    case pugi::node_document:
        for (const pugi::xml_node& child : node.children())
            describePugixml(child, out);
        break;
    default: out += L"other " + wide(node.name()) + L"\n"; break;
    }
}

// Whether both sides read the same tree from the document; a difference is shown with the lines
// around it.
bool sameTrees(const Fixture& f)
{
    XMLNode::ParseResult result;
    const XMLNode tree = XMLNode::parse(f.text, &result);
    pugi::xml_document document;
    const pugi::xml_parse_result peer = document.load_buffer(f.bytes.data(), f.bytes.size(), kPugixmlFull, pugi::encoding_utf8);
    if (result.code != XMLNode::Success || !peer) {
        std::cerr << "the document does not parse: ours code " << result.code << " at line " << result.line
                  << ", pugixml: " << peer.description() << "\n";
        return false;
    }
    std::wstring ours, theirs;
    describeOurs(tree, true, ours);
    describePugixml(document, theirs);
    if (ours == theirs)
        return true;
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(std::min(ours.size(), theirs.size())), theirs.begin()).first -
        ours.begin());
    const std::size_t from = at > 200 ? at - 200 : 0;
    std::cerr << "the trees differ at character " << at << " of their descriptions (" << ours.size() << " / "
              << theirs.size() << ")\n--- ours:\n" << velm::unicode::toUtf8(ours.substr(from, 400))
              << "\n--- pugixml:\n" << velm::unicode::toUtf8(theirs.substr(from, 400)) << "\n";
    return false;
}

const Fixture& fixture()
{
    static const Fixture f;
    // Compared once, before the first timing.
    static const bool same = sameTrees(f);
    if (!same) {
        std::cerr << "bench_xml: ours and pugixml read different trees; no figures\n";
        std::exit(1);
    }
    return f;
}

// The goal is for Load: within 2.5 times pugixml's load_file keeping all.
[[maybe_unused]] const bool g_pairs = orbisk::bench::addRatio("Parse / pugixml defaults", "BM_Parse_Ours", "BM_Parse_Pugixml") &&
    orbisk::bench::addRatio("Parse / pugixml keeping all", "BM_Parse_Ours", "BM_Parse_PugixmlFull") &&
    orbisk::bench::addRatio("Load / pugixml keeping all", "BM_Load_Ours", "BM_Load_PugixmlFull") &&
    orbisk::bench::addRatio("Write / pugixml keeping all", "BM_Write_Ours", "BM_Write_PugixmlFull") &&
    orbisk::bench::addRatio("Save / pugixml keeping all", "BM_Save_Ours", "BM_Save_PugixmlFull") &&
    orbisk::bench::addRatio("Path / pugixml", "BM_Path_Ours", "BM_Path_Pugixml") &&
    orbisk::bench::addRatio("Path / pugixml compiled", "BM_Path_Ours", "BM_Path_PugixmlCompiled");

void counters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fixture().bytes.size()));
}

void BM_Parse_Ours(benchmark::State& state)
{
    const std::wstring& text = fixture().text;
    for (auto _ : state) {
        XMLNode::ParseResult result;
        XMLNode tree = XMLNode::parse(text, &result);
        benchmark::DoNotOptimize(tree);
        if (result.code != XMLNode::Success)
            state.SkipWithError("parse failed");
    }
    counters(state);
}

void parsePugixml(benchmark::State& state, unsigned options)
{
    const std::string& bytes = fixture().bytes;
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document);
    }
    counters(state);
}
void BM_Parse_Pugixml(benchmark::State& state) { parsePugixml(state, pugi::parse_default); }
void BM_Parse_PugixmlFull(benchmark::State& state) { parsePugixml(state, kPugixmlFull); }

void BM_Load_Ours(benchmark::State& state)
{
    const std::wstring path = fixture().widePath("settings.xml");
    for (auto _ : state) {
        const beacon::XPathNode document(path.c_str(), beacon::XPathNode::FromFile);
        if (!document.initialized())
            state.SkipWithError("load failed");
    }
    counters(state);
}

void BM_Load_PugixmlFull(benchmark::State& state)
{
    const std::string path = fixture().file.string();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file(path.c_str(), kPugixmlFull))
            state.SkipWithError("load failed");
    }
    counters(state);
}

void BM_Write_Ours(benchmark::State& state)
{
    const XMLNode tree = XMLNode::parse(fixture().text);
    for (auto _ : state) {
        std::wstring text = tree.toText();
        benchmark::DoNotOptimize(text);
    }
    counters(state);
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void BM_Write_PugixmlFull(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_buffer(fixture().bytes.data(), fixture().bytes.size(), kPugixmlFull);
    for (auto _ : state) {
        StringWriter writer;
        document.save(writer, PUGIXML_TEXT(""), pugi::format_raw | pugi::format_no_declaration);
        benchmark::DoNotOptimize(writer.text);
    }
    counters(state);
}

void BM_Save_Ours(benchmark::State& state)
{
    const beacon::XPathNode document(fixture().widePath("settings.xml").c_str(), beacon::XPathNode::FromFile);
    const std::wstring path = fixture().widePath("saved_orbisk.xml");
    for (auto _ : state)
        if (!document.saveDocument(path.c_str()))
            state.SkipWithError("save failed");
    counters(state);
}

void BM_Save_PugixmlFull(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_file(fixture().file.string().c_str(), kPugixmlFull);
    const std::string path = (fixture().folder / "saved_pugixml.xml").string();
    for (auto _ : state)
        if (!document.save_file(path.c_str(), PUGIXML_TEXT(""), pugi::format_raw | pugi::format_write_bom | pugi::format_no_declaration))
            state.SkipWithError("save failed");
    counters(state);
}

void BM_Path_Ours(benchmark::State& state)
{
    const beacon::XPathNode document(fixture().widePath("settings.xml").c_str(), beacon::XPathNode::FromFile);
    std::vector<std::wstring> paths;
    for (int k = 0; k < kAppKeys; ++k)
        paths.push_back(L"/sfs/APP/key" + std::to_wstring(k));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::vector<beacon::XPathNode> found = document.evaluate(paths[i++ % paths.size()]);
        if (found.size() != 1)
            state.SkipWithError("path not found");
    }
}

void BM_Path_Pugixml(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_file(fixture().file.string().c_str(), kPugixmlFull);
    std::vector<std::string> paths;
    for (int k = 0; k < kAppKeys; ++k)
        paths.push_back("/sfs/APP/key" + std::to_string(k));
    std::size_t i = 0;
    for (auto _ : state) {
        const pugi::xpath_node found = document.select_node(paths[i++ % paths.size()].c_str());
        if (!found)
            state.SkipWithError("path not found");
    }
}

void BM_Path_PugixmlCompiled(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_file(fixture().file.string().c_str(), kPugixmlFull);
    std::vector<pugi::xpath_query> queries;
    for (int k = 0; k < kAppKeys; ++k)
        queries.emplace_back(("/sfs/APP/key" + std::to_string(k)).c_str());
    std::size_t i = 0;
    for (auto _ : state) {
        const pugi::xpath_node found = queries[i++ % queries.size()].evaluate_node(document);
        if (!found)
            state.SkipWithError("path not found");
    }
}

} // namespace

// Five repetitions each: the ratios take the median CPU time and give the spread.
BENCHMARK(BM_Parse_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Parse_Pugixml)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Parse_PugixmlFull)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Load_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Load_PugixmlFull)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Write_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Write_PugixmlFull)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Save_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Save_PugixmlFull)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Path_Ours)->Iterations(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Path_Pugixml)->Iterations(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Path_PugixmlCompiled)->Iterations(100000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
