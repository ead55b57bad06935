#include "kanagom/tube.h"

#include "kanagom/effector.h"

namespace kanagom {

tube::tube() = default;
tube::~tube() = default;

void tube::registerEffector(effector* engine)
{
    if (engine)
        m_effectors[engine->name()] = engine;
}

void tube::releaseEffector(effector* engine)
{
    if (engine)
        m_effectors.erase(engine->name());
}

effector* tube::eff(const char* name) const
{
    if (!name)
        return nullptr;
    const auto found = m_effectors.find(name);
    return found == m_effectors.end() ? nullptr : found->second;
}

} // namespace kanagom
