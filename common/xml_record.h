#pragma once

// The shared record behind XMLNode handles, seen only by the tree's own sources (node
// operations, parser, writer).

#include "common/xml_node.h"

#include <string>
#include <vector>

namespace xml_detail {

enum OrderKind { OrderElement = 0, OrderText = 2, OrderClear = 3 };

inline int orderEntry(std::size_t index, OrderKind kind) { return static_cast<int>(index) * 4 + kind; }
inline OrderKind orderKind(int entry) { return static_cast<OrderKind>(entry & 3); }
inline std::size_t orderIndex(int entry) { return static_cast<std::size_t>(entry >> 2); }

// The clear sections, in the order the parser tries their openings. The second DOCTYPE row is
// the form whose internal subset (it holds a "<") ends at "]>".
struct ClearMarkers {
    const wchar_t* opening;
    const wchar_t* closing;
};
enum ClearKind { ClearCData, ClearDoctype, ClearComment, ClearPre, ClearScript, ClearDoctypeSubset, ClearKindCount };
extern const ClearMarkers kClearMarkers[ClearKindCount];
constexpr int kClearOpenings = ClearScript + 1;

struct Clear {
    std::wstring value;
    const ClearMarkers* markers;
};

struct Attribute {
    std::wstring name;
    std::wstring value;
    bool hasValue;
};

} // namespace xml_detail

struct XMLNode::Record {
    std::wstring name;
    bool named = false;
    bool declaration = false;
    Record* parent = nullptr;
    std::vector<Record*> children; // each holds one reference
    std::vector<std::wstring> texts;
    std::vector<xml_detail::Clear> clears;
    std::vector<xml_detail::Attribute> attributes;
    std::vector<int> order;
    int references = 1;
};

namespace xml_detail {

using Record = XMLNode::Record;

// A new record with one reference (the caller's).
Record* newRecord(const wchar_t* name, std::size_t length, bool declaration);
// Drops one reference; records that reach none are freed with the children only they held.
void release(Record* record);
// The parent takes over the child's reference.
void appendChild(Record* parent, Record* child);
void appendText(Record* record, std::wstring&& text);

} // namespace xml_detail
