#include "ptolemaios/renderer_table.h"

namespace ptolemaios {

void RendererTable::fill(const velm::Colour& colour, int count)
{
    clear(false);
    if (count <= 0)
        return;
    ensure(count);
    setCount(count);
    for (int i = 0; i < count; ++i)
        data()[i] = colour;
}

void RendererTable::setColour(int model, int slot, const velm::Colour& colour)
{
    if (model < 0 || slot < 0 || slot > 2)
        return;
    const int index = 3 * model + slot;
    while (count() <= index)
        append(velm::Colour());
    data()[index] = colour;
}

velm::Colour RendererTable::colour(int model, int slot) const
{
    const int index = 3 * model + slot;
    return index >= 0 && index < count() ? (*this)[index] : velm::Colour();
}

} // namespace ptolemaios
