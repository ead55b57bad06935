/*
 * A recursive descent parser that builds the predicate tree while it reads, without a separate
 * token step. parseAll reads one expression through parse, which calls itself for each child, and
 * then requires the text to end. Malformed text throws std::invalid_argument with the position
 * reached.
 */
#include "tree_notation.h"

#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_not.h"

#include <cctype>
#include <stdexcept>

namespace tie_test {

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    std::unique_ptr<tie::predicate> parseAll()
    {
        auto result = parse();
        skipBlanks();
        // Without this check "a b" would pass as the leaf a.
        if (m_pos != m_text.size())
            fail("trailing text");
        return result;
    }

private:
    std::unique_ptr<tie::predicate> parse()
    {
        const std::string name = word();
        if (name == "TRUE")
            return std::make_unique<tie::trueNode>();
        if (name == "FALSE")
            return std::make_unique<tie::falseNode>();
        std::unique_ptr<tie::predicate> result;
        if (name == "AND")
            result = std::make_unique<tie::andNode>();
        else if (name == "OR")
            result = std::make_unique<tie::orNode>();
        else if (name == "NOT")
            result = std::make_unique<tie::notNode>();
        else
            return std::make_unique<tie::cmpNode<tie_engine::fncmpEqualInt, tie::_equalInt>>(tie::argNode(name),
                                                                                            tie::constNode(1));
        // Group words need their brackets even without children: "AND()" gives a node with no
        // children, while "AND" alone throws.
        expect('(');
        skipBlanks();
        if (peek() != ')') {
            for (;;) {
                auto child = parse();
                // release hands the child over to the parent node, so the unique_ptr no longer
                // deletes it.
                result->addChild(child.release());
                skipBlanks();
                if (peek() != ',')
                    break;
                // After a comma another child must follow: "AND(a,)" throws "word expected".
                ++m_pos;
            }
        }
        expect(')');
        return result;
    }

    std::string word()
    {
        skipBlanks();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        if (m_pos == start)
            fail("word expected");
        return m_text.substr(start, m_pos - start);
    }

    void expect(char c)
    {
        skipBlanks();
        if (peek() != c)
            fail(std::string("expected ") + c);
        ++m_pos;
    }

    // At the end of the text this gives a null character, which matches no bracket or comma, so an
    // unclosed group ends in expect's error.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
            ++m_pos;
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::invalid_argument("tree notation '" + m_text + "': " + what + " at " + std::to_string(m_pos));
    }

    const std::string m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::unique_ptr<tie::predicate> tree(const std::string& notation) { return Parser(notation).parseAll(); }

std::wstring treeText(const std::string& notation) { return tree(notation)->toText(); }

} // namespace tie_test
