#include "kanagom/effector.h"

#include "common/exception.h"
#include "kanagom/attribute.h"

#include <cstring>

namespace kanagom {

_posCursor::~_posCursor() = default;

effector::effector() = default;
effector::effector(const effector& other) = default;
effector& effector::operator=(const effector& other) = default;
effector::~effector() = default;

void effector::parse_dscr(const _operation_dscr* rows, bool append)
{
    if (!append)
        m_operations.clear();
    for (const _operation_dscr* row = rows; row && row->name; ++row)
        m_operations.push_back(row);
}

int effector::opCode(const char* name) const
{
    if (!name)
        return -1;
    for (std::size_t code = 0; code < m_operations.size(); ++code) {
        if (std::strcmp(m_operations[code]->name, name) == 0)
            return static_cast<int>(code);
    }
    return -1;
}

int effector::numOfOperations() const
{
    return static_cast<int>(m_operations.size());
}

atTypeTag effector::typeName(const std::string& text)
{
    return typeTagByName(text);
}

namespace {

// The tags of a comma-separated type text; an empty text declares none.
std::vector<atTypeTag> declaredTags(const char* text)
{
    std::vector<atTypeTag> tags;
    if (!text || !*text)
        return tags;
    const std::string all(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = all.find(',', start);
        tags.push_back(effector::typeName(all.substr(start, comma - start)));
        if (comma == std::string::npos)
            return tags;
        start = comma + 1;
    }
}

template <typename Attribute>
bool tagsAre(const std::vector<atTypeTag>& tags, const std::vector<Attribute*>& attributes)
{
    if (tags.size() != attributes.size())
        return false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (!attributes[i] || attributes[i]->type() != tags[i])
            return false;
    }
    return true;
}

} // namespace

bool effector::checkParams(int code, const std::vector<const attribute*>& in, const std::vector<attribute*>& out) const
{
    if (code < 0 || code >= numOfOperations())
        VELM_THROW(velm::exception("effector::checkParams  overflow name=%s", name().c_str()));
    const _operation_dscr& row = *m_operations[static_cast<std::size_t>(code)];
    return tagsAre(declaredTags(row.input), in) && tagsAre(declaredTags(row.output), out);
}

} // namespace kanagom
