#include "tie_driver/ttw/record_test.h"

#include "common/unicode.h"
#include "tie_base/compare_functions.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_not.h"
#include "tie_driver/ttw/relation_ttb2w.h"
#include "tie_driver/ttw/ttw_col_header.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <typeinfo>

namespace tie_engine {

namespace {

// The class of the library's comparison of that type: another function under the same type
// number would answer otherwise.
const std::type_info* libraryComparison(tie::_nodeType type)
{
    using namespace tie;
    switch (type) {
#define TIE_COMPARISON_CASE(family, nodeType)                                                                          \
    case nodeType: return &typeid(TIE_CMP_NODE_TYPE(family, nodeType));
        TIE_CMP_NODE_INSTANCES(TIE_COMPARISON_CASE)
#undef TIE_COMPARISON_CASE
    default: return nullptr;
    }
}

template <class Step, class Code>
Step stepOf(Code code, bool truth = false)
{
    Step step;
    step.code = code;
    step.truth = truth;
    return step;
}

template <class T, class Test>
bool ordered(Test test, const T& left, const T& right)
{
    switch (test) {
    case Test::equal: return left == right;
    case Test::notEqual: return left != right;
    case Test::lesser: return left < right;
    case Test::greather: return left > right;
    case Test::lesserEqual: return left <= right;
    case Test::greatherEqual: return left >= right;
    default: return false;
    }
}

} // namespace

bool ttwRecordTest::build(const tie::andNode& cond, const relationTtb2W& table, const std::string& relName)
{
    m_steps.clear();
    // The cursor joins an empty description into a conjunction of "true".
    const bool built = cond.subPredicates().empty()
                           ? (m_steps.push_back(stepOf<Step>(Code::constant, true)), m_steps.back().end = 1, true)
                           : add(cond, table, relName);
    if (!built)
        m_steps.clear();
    return built;
}

bool ttwRecordTest::add(const tie::predicate& p, const relationTtb2W& table, const std::string& relName)
{
    const std::size_t at = m_steps.size();
    switch (p.type()) {
    case tie::_and:
    case tie::_or: {
        const auto* group = dynamic_cast<const tie::boolNode*>(&p);
        if (group == nullptr || group->subPredicates().empty())
            return false;
        if ((p.type() == tie::_and && typeid(p) != typeid(tie::andNode)) ||
            (p.type() == tie::_or && typeid(p) != typeid(tie::orNode)))
            return false;
        m_steps.push_back(stepOf<Step>(p.type() == tie::_and ? Code::allOf : Code::anyOf));
        for (const auto& sub : group->subPredicates()) {
            if (!add(*sub, table, relName))
                return false;
        }
        break;
    }
    case tie::_not: {
        const std::vector<const tie::node*> operand = p.children();
        const auto* inner = operand.size() == 1 ? dynamic_cast<const tie::predicate*>(operand[0]) : nullptr;
        if (typeid(p) != typeid(tie::notNode) || inner == nullptr)
            return false;
        m_steps.push_back(stepOf<Step>(Code::negate));
        if (!add(*inner, table, relName))
            return false;
        break;
    }
    case tie::_true:
    case tie::_false:
        if (typeid(p) != typeid(tie::trueNode) && typeid(p) != typeid(tie::falseNode))
            return false;
        m_steps.push_back(stepOf<Step>(Code::constant, p.type() == tie::_true));
        break;
    default:
        if (!addCompare(p, table, relName))
            return false;
        break;
    }
    m_steps[at].end = static_cast<std::uint32_t>(m_steps.size());
    return true;
}

bool ttwRecordTest::addCompare(const tie::predicate& p, const relationTtb2W& table, const std::string& relName)
{
    const tie::_nodeType type = p.type();
    const std::type_info* library = libraryComparison(type);
    if (library == nullptr || typeid(p) != *library)
        return false;
    const auto& comparison = static_cast<const tie::compareNode&>(p);
    if (comparison.left() == nullptr || comparison.right() == nullptr)
        return false;

    Step step = stepOf<Step>(Code::compare);
    if (type <= tie::_greatherEqualWstring) {
        step.family = static_cast<Family>((type - tie::_equalInt) / 6);
        step.test = static_cast<Test>((type - tie::_equalInt) % 6);
    } else {
        step.family = type < tie::_beginLikeWstring ? Family::String : Family::Wstring;
        step.test = static_cast<Test>(static_cast<int>(Test::beginLike) + (type - tie::_beginLikeString) % 4);
    }

    // Which operand reads a column of the table: exactly one of them.
    const auto columnOf = [&](const tie::valueNode* operand) -> std::ptrdiff_t {
        const auto* arg = dynamic_cast<const tie::argNode*>(operand);
        if (arg == nullptr || arg->ref().relation() != relName)
            return -1;
        const auto& columns = table.attributes();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].name() == arg->ref().attribute())
                return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    };
    const std::ptrdiff_t left = columnOf(comparison.left());
    const std::ptrdiff_t right = columnOf(comparison.right());
    if ((left < 0) == (right < 0))
        return false;
    std::size_t column = 0;
    if (left >= 0) {
        column = static_cast<std::size_t>(left);
        step.column = static_cast<const tie::argNode*>(comparison.left());
        step.value = comparison.right();
    } else {
        // value op column is column op' value, op' the mirrored order; a pattern stays on the right.
        if (step.test >= Test::beginLike)
            return false;
        constexpr Test kMirror[] = {Test::equal,       Test::notEqual,   Test::greather,
                                    Test::lesser,      Test::greatherEqual, Test::lesserEqual};
        step.test = kMirror[static_cast<int>(step.test)];
        column = static_cast<std::size_t>(right);
        step.column = static_cast<const tie::argNode*>(comparison.right());
        step.value = comparison.left();
    }

    const ttwColHeader& place = table.colHeaders()[column];
    step.offset = place.offset;
    step.size = place.size;
    step.type = static_cast<tie::aType>(place.type);
    step.notNull = place.notNull != 0;
    const ttwKind kind = ttwKindOf(step.type);
    const bool numeric = kind == ttwKind::int32 || kind == ttwKind::int64 || kind == ttwKind::real;
    switch (step.family) {
    case Family::Int:
    case Family::LongLong:
    case Family::Double:
        if (!numeric)
            return false;
        break;
    case Family::String:
        if (kind != ttwKind::text)
            return false;
        break;
    case Family::Wstring:
        if (kind != ttwKind::wide)
            return false;
        break;
    }
    m_steps.push_back(std::move(step));
    return true;
}

bool ttwRecordTest::bind()
{
    for (Step& step : m_steps) {
        if (step.code != Code::compare)
            continue;
        if (step.column->canEvaluate())
            return false;
        const tie::atom* value = step.value->evaluated();
        if (value == nullptr)
            return false;
        step.valueNull = value->isNull();
        if (step.valueNull)
            continue;
        switch (step.family) {
        case Family::Int: step.slot = static_cast<std::uint32_t>(value->getInt()); break;
        case Family::LongLong: step.slot = static_cast<std::uint64_t>(value->getLongLong()); break;
        case Family::Double: step.slot = std::bit_cast<std::uint64_t>(value->getDouble()); break;
        case Family::String: step.text = value->stringRef(); break;
        case Family::Wstring: step.wide = value->wstringRef(); break;
        }
    }
    return true;
}

bool ttwRecordTest::run(const unsigned char* record, std::uint32_t at) const
{
    const Step& step = m_steps[at];
    switch (step.code) {
    case Code::compare: return compare(step, record);
    case Code::constant: return step.truth;
    case Code::negate: return !run(record, at + 1);
    case Code::allOf:
        for (std::uint32_t i = at + 1; i < step.end; i = m_steps[i].end) {
            if (!run(record, i))
                return false;
        }
        return true;
    case Code::anyOf:
        for (std::uint32_t i = at + 1; i < step.end; i = m_steps[i].end) {
            if (run(record, i))
                return true;
        }
        return false;
    }
    return false;
}

bool ttwRecordTest::compare(const Step& step, const unsigned char* record) const
{
    // The field as the table restores it: a null marker first where the column allows null.
    const unsigned char* bytes = record + step.offset;
    std::uint32_t room = step.size;
    if (!step.notNull) {
        if (step.size == 0 || bytes[0] == kTtwNullMarker)
            return false;
        ++bytes;
        --room;
    }
    if (step.valueNull)
        return false;

    switch (step.family) {
    case Family::Int:
    case Family::LongLong:
    case Family::Double: {
        // The 8-byte slot of the restored value: a 32-bit kind fills its low word only.
        const std::uint64_t slot = ttwKindOf(step.type) == ttwKind::int32 ? ttwGetLittle(bytes, 4) : ttwGetLittle(bytes, 8);
        if (step.family == Family::Int)
            return ordered(step.test, static_cast<int>(static_cast<std::uint32_t>(slot)),
                           static_cast<int>(static_cast<std::uint32_t>(step.slot)));
        if (step.family == Family::LongLong)
            return ordered(step.test, static_cast<long long>(slot), static_cast<long long>(step.slot));
        return ordered(step.test, std::bit_cast<double>(slot), std::bit_cast<double>(step.slot));
    }
    case Family::String: {
        const auto* begin = reinterpret_cast<const char*>(bytes);
        const std::string_view text(begin, static_cast<std::size_t>(std::find(begin, begin + room, '\0') - begin));
        const std::string_view value(step.text);
        switch (step.test) {
        case Test::beginLike: return text.starts_with(value);
        case Test::beginNotLike: return !text.starts_with(value);
        case Test::middleLike: return text.find(value) != std::string_view::npos;
        case Test::middleNotLike: return text.find(value) == std::string_view::npos;
        default: return ordered(step.test, text, value);
        }
    }
    case Family::Wstring: {
        std::size_t units = 0;
        while (units < room / 2 && (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0))
            ++units;
        m_scratch = velm::unicode::fromUtf16LEBytes(bytes, units);
        switch (step.test) {
        case Test::equal: return m_scratch == step.wide;
        case Test::notEqual: return m_scratch != step.wide;
        case Test::beginLike: return fncmpBeginLikeWstringCore(m_scratch, step.wide);
        case Test::beginNotLike: return !fncmpBeginLikeWstringCore(m_scratch, step.wide);
        case Test::middleLike: return fncmpMiddleLikeWstringCore(m_scratch, step.wide);
        case Test::middleNotLike: return !fncmpMiddleLikeWstringCore(m_scratch, step.wide);
        default: return ordered(step.test, fncmpWstringOrder(m_scratch, step.wide), 0);
        }
    }
    }
    return false;
}

} // namespace tie_engine
