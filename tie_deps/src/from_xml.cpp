/*
 * Turns XML table descriptions into tie::scheme queries and renames relations in finished ones.
 * gather walks one table element for one purpose and collects relations, joins, outputs and
 * inputs. The two parseSchemeByOperator overloads make AND predicates from that, one as a begin
 * and middle pair, the other as a single scheme with a chosen comparison. parseSchemeByName and
 * parseSchemeByPurpose first find the elements in a document, and the latter can combine several
 * tables into a union. adaptScheme and adaptSchemeTemplate take existing schemes and share
 * renamed, which rewrites relations, outputs and predicate together.
 */
#include "tie_deps/from_xml.h"

#include "beacon/doc.h"
#include "beacon/r_operator.h"
#include "common/transcoder.h"
#include "tie_base/compare_functions.h"
#include "tie_base/node_argument.h"
#include "tie_base/node_bool.h"
#include "tie_base/node_cmp.h"
#include "tie_base/node_collation.h"
#include "tie_base/tie_error.h"
#include "tie_deps/src/xml_walk.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace tie_deps {

namespace {

constexpr char kUnit[] = "..\\..\\tie_deps\\src\\scheme_parser";

using equalInt = tie::cmpNode<tie_engine::fncmpEqualInt, tie::_equalInt>;

// What the walk over a table element gathers, before the predicates are made.
struct Gathered {
    // The relation named by the table element itself.
    std::string main;
    // A set, so a relation reached through several columns is listed once. It may also contain
    // main, which relationsOf filters out.
    std::set<std::string> others;
    std::vector<tie::projItem> outputs;
    // Their order becomes the order of the comparisons and of the parameter names in the finished
    // predicate.
    std::vector<tie::projItem> inputs;
    // Held by value, because the two-scheme builder copies each join into both of its trees.
    std::vector<equalInt> joins;
};

// An empty type counts as wchar in the two-scheme form and as char in the other. Text other than
// char, varchar and wchar gives _uint, which later leads to an integer comparison.
tie::aType itemType(const std::wstring& columnType, bool twoSchemes)
{
    const std::wstring text = columnType.empty() ? (twoSchemes ? L"wchar" : L"char") : columnType;
    if (text == L"char" || text == L"varchar")
        return tie::_string;
    if (text == L"wchar")
        return tie::_wstring;
    return tie::_uint;
}

// The walk shared by both builders. The two-scheme form joins through "table_name_ext" when
// given and joins every foreign key once per element; the one-scheme form requires
// "column_name", joins against the main relation and only once per foreign relation.
Gathered gather(const std::string& purpose, const beacon::ROperator& element, bool twoSchemes)
{
    Gathered g;
    g.main = narrow(element.read(L"name"));
    const std::wstring widePurpose = widen(purpose);
    bool purposeFound = false;

    forEachChild(element, L"*", [&](const beacon::ROperator& child) {
        const std::wstring kind = child.nodeName();
        std::string relation;
        std::string column;
        std::string keyColumn;
        std::string joinRelation;
        std::string joinColumn;
        if (kind == L"purpose") {
            if (child.read() == widePurpose)
                purposeFound = true;
            return;
        }
        if (kind == L"table_column") {
            relation = g.main;
            column = narrow(child.read(L"name"));
        } else if (kind == L"foreign_key") {
            relation = narrow(child.read(L"table_name"));
            column = narrow(child.read(L"substitution_column"));
            // column_name may be missing in the two-scheme form; an empty keyColumn means that
            // this foreign key adds no join.
            keyColumn = narrow(twoSchemes ? child.read(L"column_name", std::nothrow) : child.read(L"column_name"));
            const std::string own = narrow(child.read(L"name"));
            const std::string ext = twoSchemes ? narrow(child.read(L"table_name_ext", std::nothrow)) : std::string();
            // For a table street whose foreign key CITY_ID leads to column ID of city, the join is
            // city.ID = street.CITY_ID. With district and CITY given as the "ext" table and column
            // it becomes city.ID = district.CITY, so the link runs through a third relation.
            if (!ext.empty()) {
                joinRelation = ext;
                joinColumn = narrow(child.read(L"column_name_ext", std::nothrow));
            } else {
                joinRelation = g.main;
                joinColumn = own;
            }
        } else {
            return;
        }

        // Called when an output or input matches the purpose, so a foreign key that the purpose
        // does not use adds no join. Clearing keyColumn at the end limits one element to one join
        // even if it is both output and input. For a table_column keyColumn is empty and nothing
        // happens.
        auto join = [&] {
            if (keyColumn.empty())
                return;
            if (twoSchemes) {
                g.joins.emplace_back(tie::argNode(relation, keyColumn), tie::argNode(joinRelation, joinColumn));
                // The other side of the join has to be listed as well, since an "ext" table need
                // not appear in any output or input.
                g.others.insert(joinRelation);
            } else if (g.others.insert(relation).second) {
                // Reached when insert has just added the relation; a later foreign key to the same
                // relation relies on this join.
                g.joins.emplace_back(tie::argNode(relation, keyColumn), tie::argNode(joinRelation, joinColumn));
            }
            keyColumn.clear();
        };
        forEachChild(child, L"output", [&](const beacon::ROperator& output) {
            if (output.read() != widePurpose)
                return;
            // The second reference repeats the column name with an empty relation, and outputs
            // carry no type.
            g.outputs.emplace_back(tie::reference(relation, column), tie::reference(std::string(), column),
                                   tie::_notype);
            if (twoSchemes)
                g.others.insert(relation);
            join();
        });
        // Only the inputs use the type, because it selects the comparison.
        const tie::aType type = itemType(child.read(L"column_type", std::nothrow), twoSchemes);
        forEachChild(child, L"input", [&](const beacon::ROperator& input) {
            if (input.read() != widePurpose)
                return;
            if (twoSchemes)
                g.others.insert(relation);
            g.inputs.emplace_back(tie::reference(relation, column), std::string(), type);
            join();
        });
    });

    // Checked after the walk, since a purpose element may stand behind the columns.
    if (!purposeFound)
        TIE_THROW(kUnit, tie::tieError("fromXml::parseSchemeByOperator cannot find purpose '%s' in relation '%s'",
                                       purpose.c_str(), g.main.c_str()));
    return g;
}

std::vector<tie::relItem> relationsOf(const Gathered& g)
{
    // main has to come first: parseSchemeByPurpose takes the front relation as the table itself.
    std::vector<tie::relItem> relations{tie::relItem(g.main, std::string())};
    for (const std::string& name : g.others) {
        if (name != g.main)
            relations.emplace_back(name, std::string());
    }
    return relations;
}

// The compared column and the parameter of one input item.
std::pair<tie::argNode, std::string> inputOperands(const Gathered& g, const tie::projItem& input, bool unionFlag)
{
    const tie::reference& ref = input.ref();
    // In a union the column is addressed through the relation "#union" instead of a table.
    if (unionFlag)
        return {tie::argNode("#union", ref.attribute()), ref.attribute() + "_par"};
    // With main street, the column street.NAME gets the parameter NAME_par, while city.NAME gets
    // city_par: a foreign column's parameter is named after its relation.
    if (ref.relation() == g.main)
        return {tie::argNode(ref.relation(), ref.attribute()), ref.attribute() + "_par"};
    return {tie::argNode(ref.relation(), ref.attribute()), ref.relation() + "_par"};
}

// Node cannot be deduced from the arguments, so the caller names the comparison class explicitly.
template <class Node> void addCompare(tie::andNode& tree, const tie::argNode& column, const tie::argNode& param)
{
    tree.addChild(new Node(column, param));
}

// Gives every argument node of tree that names a relation renamed by rename (returning true with
// the new name) the new relation. All nodes are found before any is changed, so a new name
// that is also an old one is not renamed twice.
template <class Rename> tie::predItem renamedPredicate(const tie::predItem& source, Rename rename)
{
    // Works on a copy, so the predicate of the source scheme keeps its names.
    std::unique_ptr<tie::node> tree = tie::node::copyNode(source.pred());
    std::set<tie::reference> refs;
    tree->getReferences(refs);
    std::vector<std::pair<tie::argNode*, tie::reference>> changes;
    for (const tie::reference& ref : refs) {
        std::string renamed;
        if (!rename(ref.relation(), renamed))
            continue;
        // The set holds a reference once although several nodes may use it, so the nodes are
        // collected reference by reference.
        std::vector<tie::argNode*> found;
        tree->getReference(ref, found);
        for (tie::argNode* arg : found)
            changes.emplace_back(arg, tie::reference(renamed, ref.attribute()));
    }
    for (const auto& [arg, ref] : changes) {
        const tie::argNode replacement(ref);
        // Overwrites the node in place, so its parent in the tree needs no change.
        arg->copy(&replacement);
    }
    // Parameter names are carried over as they are, even where they contain an old relation name
    // such as city_par.
    return tie::predItem(static_cast<const tie::predicate&>(*tree), source.params());
}

// Starts from a copy and replaces relations, outputs and predicate. These have to change together,
// or a column would name a relation that is no longer in the list. rename returns false to keep a
// name, and its output argument is then ignored.
template <class Rename> tie::scheme renamed(const tie::scheme& sch, Rename rename)
{
    tie::scheme result(sch);
    std::vector<tie::relItem> relations;
    for (const tie::relItem& rel : sch.relations()) {
        std::string name;
        relations.emplace_back(rename(rel.relation(), name) ? name : rel.relation(), rel.alias());
    }
    std::vector<tie::projItem> outputs;
    for (const tie::projItem& item : sch.outputs()) {
        std::string name;
        const tie::reference& ref = item.ref();
        outputs.emplace_back(tie::reference(rename(ref.relation(), name) ? name : ref.relation(), ref.attribute()),
                             tie::reference(item.alias(), ref.attribute()), item.type());
    }
    result.setRelations(relations);
    result.setOutputs(outputs);
    result.setPred(renamedPredicate(sch.pred(), rename));
    return result;
}

} // namespace

// Builds two schemes with the same relations, outputs, joins and parameter list. Both trees
// receive their nodes in the same order, so params fits either of them.
void fromXml::parseSchemeByOperator(const std::string& purpose, const beacon::ROperator& element,
                                    tie::scheme& beginScheme, tie::scheme& middleScheme, tie::qryOper oper)
{
    const Gathered g = gather(purpose, element, true);
    tie::andNode begin;
    tie::andNode middle;
    for (const equalInt& joinNode : g.joins) {
        begin.addChild(new equalInt(joinNode));
        middle.addChild(new equalInt(joinNode));
    }
    std::vector<std::string> params;
    for (const tie::projItem& input : g.inputs) {
        const auto [column, paramName] = inputOperands(g, input, false);
        const tie::argNode param(paramName);
        params.push_back(paramName);
        // Narrow text begins with BeginLikeStringNode, wide text with WordsBeginWstringNode. Other
        // types are compared for equality in both trees, so for them the two schemes do not
        // differ.
        if (input.type() == tie::_string) {
            addCompare<tie::BeginLikeStringNode>(begin, column, param);
            addCompare<tie::MiddleLikeStringNode>(middle, column, param);
        } else if (input.type() == tie::_wstring) {
            addCompare<tie::WordsBeginWstringNode>(begin, column, param);
            addCompare<tie::MiddleLikeWstringNode>(middle, column, param);
        } else {
            addCompare<equalInt>(begin, column, param);
            addCompare<equalInt>(middle, column, param);
        }
    }
    // With neither joins nor inputs the predicate would have no condition, so a true node fills
    // it. Testing begin is enough, because the steps above add to both trees alike.
    if (begin.children().empty()) {
        begin.addChild(new tie::trueNode());
        middle.addChild(new tie::trueNode());
    }
    const std::vector<tie::relItem> relations = relationsOf(g);
    beginScheme = tie::scheme(tie::_select, relations, g.outputs, {}, tie::predItem(begin, params), oper);
    middleScheme = tie::scheme(tie::_select, relations, g.outputs, {}, tie::predItem(middle, params), oper);
}

// Single-scheme form: nodeType picks the text comparison, and unionFlag makes the inputs refer to
// "#union". The operation is fixed to _cross, while the two-scheme form takes it from the caller.
tie::scheme fromXml::parseSchemeByOperator(const std::string& purpose, const beacon::ROperator& element, bool unionFlag,
                                           tie::_nodeType nodeType)
{
    const Gathered g = gather(purpose, element, false);
    tie::andNode tree;
    for (const equalInt& joinNode : g.joins)
        tree.addChild(new equalInt(joinNode));
    std::vector<std::string> params;
    for (const tie::projItem& input : g.inputs) {
        const auto [column, paramName] = inputOperands(g, input, unionFlag);
        tie::compareNode* compare = constructCompareNode(column, tie::argNode(paramName), input.type(), nodeType);
        // A missing comparison would leave a hole in the predicate that fails only when run.
        if (compare == nullptr)
            TIE_THROW(kUnit,
                      tie::tieError("fromXml::parseSchemeByOperator cannot compare column '%s' of relation "
                                    "'%s' by node type %d",
                                    input.ref().attribute().c_str(), g.main.c_str(), static_cast<int>(nodeType)));
        tree.addChild(compare);
        params.push_back(paramName);
    }
    return tie::scheme(tie::_select, relationsOf(g), g.outputs, {}, tie::predItem(tree, params), tie::_cross);
}

// Returns a newly allocated node that the caller has to take over, or null when the node type has
// no case for the text type. Callers must test for null before adding the node to a tree.
tie::compareNode* fromXml::constructCompareNode(const tie::argNode& column, const tie::argNode& parameter,
                                                tie::aType type, tie::_nodeType nodeType)
{
    using namespace tie;
    // A char column also accepts the wide node types and maps them to the narrow classes:
    // _collWordsBeginWstring, for example, gives a BeginLikeStringNode.
    if (type == _string) {
        switch (nodeType) {
        case _beginLikeString:
            return new cmpNode<tie_engine::fncmpBeginLikeString, _beginLikeString>(column, parameter);
        case _middleLikeString:
            return new cmpNode<tie_engine::fncmpMiddleLikeString, _middleLikeString>(column, parameter);
        case _collBeginLikeString:
        case _collBeginLikeWstring:
        case _collWordsBeginWstring:
            return new BeginLikeStringNode(column, parameter);
        case _collMiddleLikeString:
        case _collMiddleLikeWstring:
            return new MiddleLikeStringNode(column, parameter);
        default:
            return nullptr;
        }
    }
    if (type == _wstring) {
        // _beginLikeString and _middleLikeString serve wide columns too, with the wide comparison
        // function. The narrow _coll types have no case here, so _collBeginLikeString on a wide
        // column returns null.
        switch (nodeType) {
        case _beginLikeString:
            return new cmpNode<tie_engine::fncmpBeginLikeWstring, _beginLikeWstring>(column, parameter);
        case _middleLikeString:
            return new cmpNode<tie_engine::fncmpMiddleLikeWstring, _middleLikeWstring>(column, parameter);
        case _collBeginLikeWstring:
            return new BeginLikeWstringNode(column, parameter);
        case _collMiddleLikeWstring:
            return new MiddleLikeWstringNode(column, parameter);
        case _collWordsBeginWstring:
            return new WordsBeginWstringNode(column, parameter);
        default:
            return nullptr;
        }
    }
    // Numeric columns ignore nodeType and are compared for equality, so null is not possible on
    // this path.
    return new equalInt(column, parameter);
}

// Throws when no table has the name. The scheme is built with unionFlag off, so its inputs name
// the real relations.
tie::scheme fromXml::parseSchemeByName(beacon::Doc& doc, const std::string& purpose, const std::string& name,
                                       tie::_nodeType nodeType)
{
    const std::wstring wideName = widen(name);
    beacon::ROperator table(&doc, L"/dbsearch/db_table", L"name", wideName.c_str());
    if (!table.isValid())
        TIE_THROW(kUnit, tie::tieError("fromXml::parseSchemeByName cannot find scheme name='%s'", name.c_str()));
    return parseSchemeByOperator(purpose, table, false, nodeType);
}

// Collects the tables that have the purpose: one gives an ordinary scheme, several give a union
// and none throws.
tie::scheme fromXml::parseSchemeByPurpose(beacon::Doc& doc, const std::string& purpose)
{
    const std::wstring widePurpose = widen(purpose);
    std::vector<tie::relItem> relations;
    std::vector<tie::projItem> outputs;
    tie::predItem pred;
    forEachNode(doc, L"/dbsearch/db_table", [&](const beacon::ROperator& table) {
        if (!hasText(table, L"purpose", widePurpose))
            return;
        const tie::scheme one = parseSchemeByOperator(purpose, table, true, tie::_beginLikeString);
        relations.push_back(one.relations().front());
        // Outputs of different tables are brought under the purpose as a common relation name, so
        // NAME of two tables becomes NAME of the purpose in both cases.
        for (const tie::projItem& item : one.outputs())
            outputs.emplace_back(item.ref(), tie::reference(purpose, item.atname()), tie::_notype);
        // Each match overwrites pred, so the union carries the predicate of the last one, whose
        // input comparisons name "#union" rather than a table.
        pred = one.pred();
    });
    if (relations.empty())
        TIE_THROW(kUnit, tie::tieError("fromXml::parseSchemeByPurpose cannot find any scheme for purpose='%s'",
                                       purpose.c_str()));
    // A single table needs no union. It is parsed again with unionFlag off, because the predicate
    // built above compares columns of "#union".
    if (relations.size() == 1) {
        const tie::relItem& first = relations.front();
        return parseSchemeByName(doc, purpose, first.alias().empty() ? first.relation() : first.alias(),
                                 tie::_beginLikeString);
    }
    return tie::scheme(tie::_select, relations, outputs, {}, pred, tie::_union);
}

// Lets a caller ask first, since parseSchemeByPurpose throws when no table has the purpose.
bool fromXml::isPurposeAvailable(beacon::Doc& doc, const std::string& purpose)
{
    const std::wstring widePurpose = widen(purpose);
    bool found = false;
    // The callback cannot end the walk, but once found is true the short circuit skips the test
    // for the remaining tables.
    forEachNode(doc, L"/dbsearch/db_table",
                [&](const beacon::ROperator& table) { found = found || hasText(table, L"purpose", widePurpose); });
    return found;
}

// Puts prefix and a slash before the scheme's relations: with prefix "a", city becomes a/city in
// the relation list, the outputs and the predicate.
tie::scheme fromXml::adaptScheme(const tie::scheme& sch, const std::string& prefix)
{
    std::set<std::string> names;
    for (const tie::relItem& rel : sch.relations())
        names.insert(rel.relation());
    return renamed(sch, [&](const std::string& name, std::string& to) {
        // Names outside the relation list stay as they are, for example "#union" or the empty
        // relation of a parameter.
        if (names.count(name) == 0)
            return false;
        to = prefix + "/" + name;
        return true;
    });
}

// Renames one relation by exact match and leaves joined ones alone. Going from tmpl to street,
// tmpl.NAME becomes street.NAME while city.ID stays. When oldName does not occur, the result keeps
// the names of sch.
tie::scheme fromXml::adaptSchemeTemplate(const tie::scheme& sch, const std::string& oldName, const std::string& newName)
{
    return renamed(sch, [&](const std::string& name, std::string& to) {
        if (name != oldName)
            return false;
        to = newName;
        return true;
    });
}

} // namespace tie_deps
