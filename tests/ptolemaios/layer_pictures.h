#pragma once

// Helpers of the renderer tests: the layer as rows of text, and the layer composed into a
// white Qt canvas through a table of well-told-apart colours, for the golden pictures.

#include "ptolemaios/canvas_qt.h"
#include "ptolemaios/renderer.h"

#include <string>
#include <vector>

namespace orbisk::test {

// One character per pixel: '.' uncovered, else the code (low six bits) as a digit or letter;
// with flags, 'F' for a pixel marked as a frame.
inline std::vector<std::string> layerRows(ptolemaios::Renderer& layer, bool flags = false)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ@#";
    std::vector<std::string> rows;
    for (int y = 0; y < layer.size().cy; ++y) {
        std::string row;
        for (int x = 0; x < layer.size().cx; ++x) {
            const std::uint8_t value = *layer.pels(x, y);
            if (value == 0)
                row += '.';
            else if (flags && (value & ptolemaios::Renderer::kFrame))
                row += 'F';
            else
                row += kDigits[value & 0x3F];
        }
        rows.push_back(row);
    }
    return rows;
}

// Fill, frame and style colours of models 0 to 5.
inline ptolemaios::RendererTable goldenTable()
{
    const velm::Colour fills[] = {{30, 90, 200}, {220, 60, 40},  {40, 160, 60},
                                  {240, 180, 0}, {150, 60, 170}, {0, 150, 160}};
    ptolemaios::RendererTable table;
    for (int model = 0; model < 6; ++model) {
        table.setColour(model, ptolemaios::RendererTable::slotFill, fills[model]);
        table.setColour(model, ptolemaios::RendererTable::slotFrame, velm::Colour(20, 20, 20));
        table.setColour(model, ptolemaios::RendererTable::slotStyle, velm::Colour(255, 255, 255));
    }
    return table;
}

// Composes the whole layer opaquely onto a white canvas of its size.
inline void composeOnWhite(ptolemaios::Renderer& layer, canvas::CanvasQt& canvas)
{
    canvas.startDraw(layer.size());
    canvas.setColourBackground(velm::Colour(255, 255, 255));
    canvas.erase();
    layer.enlargePlayground(TmRect<int>(0, 0, layer.size().cx - 1, layer.size().cy - 1));
    layer.copyTo(canvas, goldenTable());
}

} // namespace orbisk::test
