#pragma once

// A reader's condition prepared once for the records of a writable table: the conjunction of a
// cursor description, when it is built of and, or, not, true, false and the library's typed
// comparisons of one column of the table against a value (a constant or a query parameter), is
// turned into a flat list of steps that test the stored fields in place. No value of a record is
// copied into an atom, and no node is copied per execution: the steps keep pointers to the
// description's value nodes and read their values once per execution.
//
// Every answer is the one the node tree gives after its simplification: a null on either side
// makes a comparison false, and each family reads both sides as tie::atom's accessor of that
// family would. Anything else (collations, two columns compared, a comparison instantiated with
// another function, a value that cannot evaluate) is left to the node tree: build() or bind()
// answers false.

#include "tie_base/atom.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tie_engine {

class relationTtb2W;

class ttwRecordTest {
public:
    // Prepares cond for the records of table, read under the relation name relName; false when
    // cond has a shape the steps do not cover.
    bool build(const tie::andNode& cond, const relationTtb2W& table, const std::string& relName);
    // Reads the values of this execution; false when one cannot evaluate or a column reference
    // holds a value of its own (the tree folds it into a constant).
    bool bind();
    // Whether the record (its state byte first) satisfies the condition.
    bool accepts(const unsigned char* record) const { return run(record, 0); }

private:
    enum class Code : std::uint8_t { compare, allOf, anyOf, negate, constant };
    enum class Family : std::uint8_t { Int, LongLong, Double, String, Wstring };
    enum class Test : std::uint8_t {
        equal,
        notEqual,
        lesser,
        greather,
        lesserEqual,
        greatherEqual,
        beginLike,
        beginNotLike,
        middleLike,
        middleNotLike
    };

    struct Step {
        Code code = Code::constant;
        bool truth = false;           // constant: its value
        std::uint32_t end = 0;        // the index after this step and its operands
        // compare: column Test value, the column's field and the value's node.
        Family family = Family::Int;
        Test test = Test::equal;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        tie::aType type = tie::_notype;
        bool notNull = false;
        const tie::valueNode* value = nullptr;
        const tie::argNode* column = nullptr;
        // The value of this execution, read by bind.
        bool valueNull = false;
        std::uint64_t slot = 0;
        std::string text;
        std::wstring wide;
    };

    bool add(const tie::predicate& p, const relationTtb2W& table, const std::string& relName);
    bool addCompare(const tie::predicate& p, const relationTtb2W& table, const std::string& relName);
    bool run(const unsigned char* record, std::uint32_t at) const;
    bool compare(const Step& step, const unsigned char* record) const;

    std::vector<Step> m_steps;
    mutable std::wstring m_scratch;
};

} // namespace tie_engine
