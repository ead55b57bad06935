#include "tie_driver/mem1/driver_mem1.h"

#include "tie_base/tie_error.h"
#include "tie_driver/mem1/relation_mem1.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\mem1\\src\\driver_mem1";

// The last non-empty '/'-separated piece of name; empty when there is none.
std::string lastPiece(const std::string& name)
{
    const std::size_t end = name.find_last_not_of('/');
    if (end == std::string::npos)
        return std::string();
    const std::size_t slash = name.find_last_of('/', end);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(begin, end + 1 - begin);
}

} // namespace

driverMem1::driverMem1() = default;

driverMem1::~driverMem1() { shutdown(); }

std::string driverMem1::name() const { return "mem1"; }

void driverMem1::setup(tie::base*) {}

void driverMem1::freshAir() {}

void driverMem1::shutdown() { m_relations.clear(); }

relation* driverMem1::createRelation(const std::string& name, const std::vector<tie::attrInfo>& columns,
                                     const wchar_t*)
{
    if (m_relations.count(name) != 0)
        TIE_THROW(kUnit, tie::tieError("driverMem1::createRelation relation %s already exists.", name.c_str()));
    auto created = std::make_unique<relationMem1>(this, columns, name);
    relation* result = created.get();
    m_relations.emplace(name, std::move(created));
    return result;
}

// Found as relationByName finds it, so that the database object drops the relation it found.
void driverMem1::dropRelation(const std::string& name) { m_relations.erase(lastPiece(name)); }

relation* driverMem1::relationByName(const std::string& name) const
{
    const std::string key = lastPiece(name);
    if (key.empty())
        return nullptr;
    const auto found = m_relations.find(key);
    return found == m_relations.end() ? nullptr : found->second.get();
}

bool driverMem1::isEmpty() const { return m_relations.empty(); }

} // namespace tie_engine
