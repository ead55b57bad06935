#pragma once

// The colours of a category's drawer models: three per model m, at 3m the fill colour, at 3m + 1
// the frame colour (edge pixels of a run) and at 3m + 2 the style colour (pattern pixels).

#include "common/rovenna_export.h"
#include "common/colour.h"
#include "common/item_set.h"

namespace ptolemaios {

class ROVENNA_EXPORT RendererTable : public ItemSet<velm::Colour, 48> {
public:
    enum Slot { slotFill = 0, slotFrame = 1, slotStyle = 2 };

    // count entries, every one the colour.
    void fill(const velm::Colour& colour, int count);
    // Grows the table with default colours when it is too short.
    void setColour(int model, int slot, const velm::Colour& colour);
    // The number of models the table describes.
    int models() const { return (count() + 2) / 3; }
    // The entry of a model, the empty colour past the end of the table.
    velm::Colour colour(int model, int slot) const;
};

} // namespace ptolemaios
