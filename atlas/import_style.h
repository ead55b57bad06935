#pragma once

// How the objects of an imported data set, or those of them that carry one value of the icon
// column, are drawn: as icons, lines or areas, with which picture, between which map scales and
// under which model index. A plain value; the special members are the compiler's.

#include "common/rovenna_export.h"

#include <cstdint>
#include <map>
#include <string>

class ROVENNA_EXPORT ImportStyle {
public:
    enum ImportParamKey : std::int32_t {
        ParamObjectType = 0,   // "icon", "line" or "area"; absent without a type
        ParamFileOriginal = 2, // the picture file the user chose
        ParamFileCopied = 3    // the name of its copy among the data set's files
    };
    enum ObjectType : std::int32_t { ObjectNone = 0, ObjectIcon = 1, ObjectLine = 2, ObjectArea = 3 };

    // The maximum scale of a style made without a scale range.
    static constexpr std::int32_t RecommendedMaximumScale = 200000;
    // What value gives for an absent parameter.
    static const std::wstring m_null;

    ImportStyle() = default;
    ImportStyle(ObjectType type, std::int32_t minScale, std::int32_t maxScale);
    ImportStyle(ObjectType type, const std::wstring& distinctStyle, std::uint16_t idxModel);
    ImportStyle(ObjectType type, const std::wstring& distinctStyle, std::uint16_t idxModel, std::int32_t minScale,
                std::int32_t maxScale);

    // Parameters compare as pairs: one set to an empty text differs from one that is absent.
    bool operator==(const ImportStyle& other) const = default;

    // From parameter 0, compared exactly; ObjectNone for any other text or none.
    ObjectType type() const;
    const std::wstring& value(ImportParamKey key) const;
    void set(ImportParamKey key, const std::wstring& text);

    const std::wstring& distinctStyle() const { return m_distinctStyle; }
    std::uint16_t idxModel() const { return m_idxModel; }
    std::int32_t minScale() const { return m_minScale; }
    std::int32_t maxScale() const { return m_maxScale; }
    void setMinScale(std::int32_t scale) { m_minScale = scale; }
    void setMaxScale(std::int32_t scale) { m_maxScale = scale; }

private:
    // 0 removes the type; 1 to 3 set it; any other value changes nothing.
    void _setType(int type);

    std::map<ImportParamKey, std::wstring> m_params;
    std::wstring m_distinctStyle;
    std::int32_t m_minScale = 0;
    std::int32_t m_maxScale = RecommendedMaximumScale;
    std::uint16_t m_idxModel = 0;
};
