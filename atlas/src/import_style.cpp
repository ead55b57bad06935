#include "atlas/import_style.h"

namespace {

const wchar_t* const kTypeTexts[] = {nullptr, L"icon", L"line", L"area"};

} // namespace

const std::wstring ImportStyle::m_null;

ImportStyle::ImportStyle(ObjectType type, std::int32_t minScale, std::int32_t maxScale)
    : m_minScale(minScale), m_maxScale(maxScale)
{
    _setType(type);
}

ImportStyle::ImportStyle(ObjectType type, const std::wstring& distinctStyle, std::uint16_t idxModel)
    : m_distinctStyle(distinctStyle), m_idxModel(idxModel)
{
    _setType(type);
}

ImportStyle::ImportStyle(ObjectType type, const std::wstring& distinctStyle, std::uint16_t idxModel,
                         std::int32_t minScale, std::int32_t maxScale)
    : m_distinctStyle(distinctStyle), m_minScale(minScale), m_maxScale(maxScale), m_idxModel(idxModel)
{
    _setType(type);
}

ImportStyle::ObjectType ImportStyle::type() const
{
    const std::wstring& text = value(ParamObjectType);
    for (int type = ObjectIcon; type <= ObjectArea; ++type) {
        if (text == kTypeTexts[type])
            return static_cast<ObjectType>(type);
    }
    return ObjectNone;
}

const std::wstring& ImportStyle::value(ImportParamKey key) const
{
    const auto found = m_params.find(key);
    return found == m_params.end() ? m_null : found->second;
}

void ImportStyle::set(ImportParamKey key, const std::wstring& text)
{
    m_params[key] = text;
}

void ImportStyle::_setType(int type)
{
    if (type == ObjectNone)
        m_params.erase(ParamObjectType);
    else if (type >= ObjectIcon && type <= ObjectArea)
        m_params[ParamObjectType] = kTypeTexts[type];
}
