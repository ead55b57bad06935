#pragma once

// The object store of the application: a registry of effectors by name, through which profiles
// and plug-ins reach them. The tube does not own the effectors; copies share them.

#include "bss/rovenna_export.h"

#include <map>
#include <string>

namespace kanagom {

class effector;

class ROVENNA_EXPORT tube {
public:
    tube();
    virtual ~tube();

    // The effector becomes the registry entry of its name, replacing an earlier one.
    void registerEffector(effector* engine);
    // Removes the registry entry of the effector's name, if any.
    void releaseEffector(effector* engine);
    // The registered effector of that name, or null.
    effector* eff(const char* name) const;

private:
    std::map<std::string, effector*> m_effectors;
};

} // namespace kanagom
