#pragma once

// A label style with fixed metrics for the tests: every character advances the same width, and
// shrinking takes a fixed amount off the advance down to a floor. It records what it draws.

#include "label_layout/category.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace label_test {

struct drawnPiece {
    std::wstring text;
    TmPoint<int> begin;
    TmPoint<int> end;
    // The layer of a piece drawn as part of a label of several pieces; -1 for a whole piece.
    int layer = -1;
};

class fixedStyle : public laytext::category {
public:
    // Metrics in whole pixels.
    explicit fixedStyle(int advance = 10, int height = 10, int margin = 0, int shift = 0, int shrinkStep = 0,
                        int smallest = 0)
        : m_advance(advance), m_height(height), m_margin(margin), m_shift(shift), m_shrinkStep(shrinkStep),
          m_smallest(smallest)
    {
    }

    unsigned height6b() const override { return unsigned(m_height) * 64; }
    unsigned width6b(const std::wstring& text) const override { return unsigned(text.size() * m_advance) * 64; }
    unsigned width6b(wchar_t) const override { return unsigned(m_advance) * 64; }
    unsigned shiftLabel6b() const override { return unsigned(m_shift) * 64; }
    unsigned horzBordDist6b() const override { return unsigned(m_margin) * 64; }
    unsigned vertBordDist6b() const override { return unsigned(m_margin) * 64; }
    bool canShrink() const override { return m_shrinkStep > 0 && m_advance - m_shrinkStep >= m_smallest; }
    void shrink() override { m_advance -= m_shrinkStep; }
    category* createNewCopy() const override { return new fixedStyle(*this); }
    int preference() const override { return 0; }
    int horizontalAlignment() const override { return horizontal; }
    int verticalAlignment() const override { return vertical; }
    int kerning6b(wchar_t left, wchar_t right) const override
    {
        const auto found = kerning.find({left, right});
        return found == kerning.end() ? 0 : found->second * 64;
    }
    void startDraw(const TmRect<int>&) override { ++starts; }
    void textDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end) override
    {
        drawn.push_back({text, begin, end});
    }
    void textLayerDraw(const std::wstring& text, const TmPoint<int>& begin, const TmPoint<int>& end,
                       Layer layer) override
    {
        drawn.push_back({text, begin, end, static_cast<int>(layer)});
    }
    void stopDraw() override {}

    int advance() const { return m_advance; }

    int horizontal = 2;
    int vertical = 2;
    // Whole pixels added to the advance of the first character of a pair.
    std::map<std::pair<wchar_t, wchar_t>, int> kerning;
    int starts = 0;
    std::vector<drawnPiece> drawn;

private:
    int m_advance;
    int m_height;
    int m_margin;
    int m_shift;
    int m_shrinkStep;
    int m_smallest;
};

} // namespace label_test
