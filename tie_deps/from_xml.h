#pragma once

// Query descriptions built from the tables of the database configuration document: the search
// and lookup queries of its categories, and their adaptation to the relations of a template's
// table or of one map sheet. The engine has no query text; these are the only way such queries
// come into being.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"
#include "tie_base/node.h"
#include "tie_base/scheme.h"

#include <string>

namespace beacon {
class Doc;
class ROperator;
} // namespace beacon

namespace tie {
class argNode;
class compareNode;
} // namespace tie

namespace tie_deps {

class ROVENNA_EXPORT fromXml {
public:
    // The two search queries of a "db_table" or "db_template" element for the purpose: one whose
    // text comparisons match at the beginning of a value or of its words, one that matches
    // anywhere inside a value. The outputs are only set when the build succeeds.
    static void parseSchemeByOperator(const std::string& purpose, const beacon::ROperator& element,
                                      tie::scheme& beginScheme, tie::scheme& middleScheme, tie::qryOper oper);
    // One cross query whose comparisons are of nodeType; with unionFlag the inputs compare the
    // columns of "#union".
    static tie::scheme parseSchemeByOperator(const std::string& purpose, const beacon::ROperator& element,
                                             bool unionFlag, tie::_nodeType nodeType);
    static tie::scheme parseSchemeByName(beacon::Doc& doc, const std::string& purpose, const std::string& name,
                                         tie::_nodeType nodeType);
    static tie::scheme parseSchemeByPurpose(beacon::Doc& doc, const std::string& purpose);
    static bool isPurposeAvailable(beacon::Doc& doc, const std::string& purpose);

    // Every relation prefixed by prefix + "/" (a sheet's atlas identifier), in relations, outputs
    // and predicate.
    static tie::scheme adaptScheme(const tie::scheme& sch, const std::string& prefix);
    // The relation oldName renamed newName, in relations, outputs and predicate.
    static tie::scheme adaptSchemeTemplate(const tie::scheme& sch, const std::string& oldName,
                                           const std::string& newName);

protected:
    // A new comparison of column with parameter for the item type and node type; null for the
    // pairs that have none. The caller owns it.
    static tie::compareNode* constructCompareNode(const tie::argNode& column, const tie::argNode& parameter,
                                                  tie::aType type, tie::_nodeType nodeType);
};

} // namespace tie_deps
