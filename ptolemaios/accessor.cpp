#include "ptolemaios/accessor.h"

#include "magma/view_base.h"
#include "ptolemaios/eclipse.h"

#include <cstring>

namespace ptolemaios {

Accessor::Accessor(const char* name, unsigned identifier) : m_identifier(identifier)
{
    if (name)
        std::strncpy(m_name, name, sizeof(m_name) - 1);
}

Accessor::~Accessor() = default;

bool Accessor::draw(Eclipse& eclipse, const magma::ViewBase& view) const
{
    if (!m_show || eclipse.isNull())
        return false;
    const int needed = isAnimated() ? magma::ProcessOverlays : magma::ProcessDraw;
    return view.processMode() >= needed;
}

bool Accessor::drawChanges(Eclipse&, const magma::ViewBase&) const
{
    return false;
}

} // namespace ptolemaios
