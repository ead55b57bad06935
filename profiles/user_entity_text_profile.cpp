#include "profiles/user_entity_text_profile.h"

#include "common/colour.h"
#include "common/number.h"
#include "profiles/src/own_actions.h"

#include <algorithm>
#include <iterator>

using namespace kanagom;
using user_entity::mapIds;
using user_entity::read;

const char* const UserEntityTextProfile::m_horizontalAlignmentValues = "left,center,right";
const char* const UserEntityTextProfile::m_verticalAlignmentValues = "top,middle,bottom";
const char* const UserEntityTextProfile::m_surroundValues = "none,box,outline,bubble3D";
std::multimap<UserEntityTextProfile::TTextModelAttributes, unsigned> UserEntityTextProfile::m_textAttributes2ModelsIDs;

namespace {

const _attr_dscr kTextAttributes[] = {
    {"label_contains_name", atBool, L"Label contains name", L"Label contains name", -1, nullptr, true, L"1", true},
    {"label_contains_description", atBool, L"Label contains description", L"Label contains description", -1, nullptr,
     true, L"0", true},
    {"position", atCoord, nullptr, L"Text position in geographical coordinates (WGS84)", -1, nullptr, false, L"", true},
    {"font_size", atUint, nullptr, L"Text font size", -1, nullptr, false, L"12", true},
    {"size_shrinking", atUint, nullptr, L"Text size shrinking based on zoom", -1, nullptr, false, L"0", true},
    {"horizontal_align", atEnum, nullptr, L"Text horizontal alignment", -1, "left,center,right", false, L"left", true},
    {"vertical_align", atEnum, nullptr, L"Text vertical alignment", -1, "top,middle,bottom", false, L"top", true},
    {"surround", atEnum, nullptr, L"Text surround mode", -1, "none,box,outline,bubble3D", false, L"box", true},
    {"text_color", atUint, nullptr, L"Text font color", -1, nullptr, false, L"0", true},
    {"fill_color", atUint, nullptr, L"Text frame fill color", -1, nullptr, false, L"16777215", true},
    {"frame_color", atUint, nullptr, L"Text frame border color", -1, nullptr, false, L"0", true},
    {nullptr, atNull, nullptr, nullptr, 0, nullptr, false, nullptr, false},
};

const _action_dscr kTextActions[] = {
    {"set_label_contains_name", "EffectorMeat", L"Set label contains name", L"Set text label contains name attribute"},
    {"set_label_contains_description", "EffectorMeat", L"Set label contains description",
     L"Set text label contains description attribute"},
    {"set_position", "EffectorMeat", L"Set position", L"Set text position"},
    {"set_font_size", "EffectorMeat", L"Set font size", L"Set text font size"},
    {"set_size_shrinking", "EffectorMeat", L"Set size shrinking", L"Set text size shrinking"},
    {"set_horizontal_align", "EffectorMeat", L"Set horizontal alignment", L"Set text horizontal alignment"},
    {"set_vertical_align", "EffectorMeat", L"Set vertical alignment", L"Set text vertical alignment"},
    {"set_surround", "EffectorMeat", L"Set surround", L"Set text surround mode"},
    {"set_text_color", "EffectorMeat", L"Set text color", L"Set text color"},
    {"set_fill_color", "EffectorMeat", L"Set frame fill color", L"Set text frame fill color"},
    {"set_frame_color", "EffectorMeat", L"Set frame color", L"Set text frame color"},
    {"show_name", "EffectorMeat", L"Show name", L"Show name in the label"},
    {"hide_name", "EffectorMeat", L"Hide name", L"Hide name in the label"},
    {"show_description", "EffectorMeat", L"Show description", L"Show description in the label"},
    {"hide_description", "EffectorMeat", L"Hide description", L"Hide description in the label"},
    {nullptr, nullptr, nullptr, nullptr},
};

// The packed fields of the alignment flags: the words in the order of their numbers 1, 2, ...
struct FlagField {
    unsigned m_shift;
    unsigned m_mask;
    const char* m_attribute;
    std::vector<const wchar_t*> m_words;
};

const FlagField kFlagFields[] = {
    {24, 0x3, "horizontal_align", {L"left", L"center", L"right"}},
    {26, 0x3, "vertical_align", {L"top", L"middle", L"bottom"}},
    {28, 0x7, "surround", {L"none", L"box", L"outline", L"bubble3D"}},
};

unsigned packWord(const FlagField& field, const std::string& word)
{
    for (std::size_t i = 0; i < field.m_words.size(); ++i) {
        const std::wstring candidate(field.m_words[i]);
        if (std::equal(word.begin(), word.end(), candidate.begin(), candidate.end()))
            return static_cast<unsigned>(i + 1) << field.m_shift;
    }
    return 0;
}

// The word of a packed field; null when the field holds none.
const wchar_t* unpackWord(const FlagField& field, unsigned flags)
{
    const unsigned number = (flags >> field.m_shift) & field.m_mask;
    return number >= 1 && number <= field.m_words.size() ? field.m_words[number - 1] : nullptr;
}

std::wstring colourText(unsigned value)
{
    return velm::Colour(value).print();
}

} // namespace

UserEntityTextProfile::UserEntityTextProfile(tube* base, HighlightsProfile* highlights)
    : UserEntityCoreProfile(base, highlights), m_baseActionCount(0)
{
    // The core is a virtual base: a class derived further constructs it without arguments.
    setBase(base);
    setHighlightsProfile(highlights);
    UserEntityTextProfile::init();
}

UserEntityTextProfile::UserEntityTextProfile() : m_baseActionCount(0) {}
UserEntityTextProfile::UserEntityTextProfile(const UserEntityTextProfile& other) = default;
UserEntityTextProfile& UserEntityTextProfile::operator=(const UserEntityTextProfile& other) = default;
UserEntityTextProfile::~UserEntityTextProfile() = default;

std::string UserEntityTextProfile::name() const
{
    return "user_entity_text";
}

void UserEntityTextProfile::init()
{
    UserEntityCoreProfile::init();
    m_baseActionCount = numOfActions();
    parse_dscr(kTextAttributes, kTextActions, true);
    using Self = UserEntityTextProfile;
    const std::pair<const char*, TextDo> rows[] = {
        {"set_name", &Self::action_setName},
        {"set_description", &Self::action_setDescription},
        {"set_label_contains_name", &Self::action_setLabelContainsName},
        {"set_label_contains_description", &Self::action_setLabelContainsDescription},
        {"set_position", &Self::action_setPosition},
        {"set_font_size", &Self::action_setFontSize},
        {"set_size_shrinking", &Self::action_setSizeShrinking},
        {"set_horizontal_align", &Self::action_setHorizontalAlignment},
        {"set_vertical_align", &Self::action_setVerticalAlignment},
        {"set_surround", &Self::action_setSurround},
        {"set_text_color", &Self::action_setTextColor},
        {"set_fill_color", &Self::action_setFillColor},
        {"set_frame_color", &Self::action_setFrameColor},
        {"show_name", &Self::action_showName},
        {"hide_name", &Self::action_hideName},
        {"show_description", &Self::action_showDescription},
        {"hide_description", &Self::action_hideDescription},
    };
    user_entity::setOwnEntries(*this, m_actionDoTable, m_actIsEnabledTable, rows, &Self::action_isMeatEnabled);
}

void UserEntityTextProfile::resetModels()
{
    m_textAttributes2ModelsIDs.clear();
}

bool UserEntityTextProfile::actionDo(int, const attrSet*)
{
    return false;
}

bool UserEntityTextProfile::actionDo(usrObject& object, int action, const attrSet* params)
{
    return user_entity::ownActionDo(*this, m_actionDoTable, m_baseActionCount, object, action, params,
                                    [&] { return UserEntityCoreProfile::actionDo(object, action, params); });
}

bool UserEntityTextProfile::actIsEnabled(usrObject& object, int action) const
{
    return user_entity::ownActIsEnabled(*this, m_actIsEnabledTable, m_baseActionCount, object, action,
                                        [&] { return UserEntityCoreProfile::actIsEnabled(object, action); });
}

bool UserEntityTextProfile::action_isMeatEnabled(usrObject&) const
{
    return hasMeat();
}

void UserEntityTextProfile::modelDestroyed(unsigned category)
{
    user_entity::forgetCategory(m_textAttributes2ModelsIDs, category);
}

UserEntityTextProfile::TTextModelAttributes UserEntityTextProfile::textModelAttributes(const usrObject& object)
{
    TTextModelAttributes key;
    key.m_fontSize = read(&object, "font_size", 0u);
    key.m_sizeShrinking = read(&object, "size_shrinking", 0u);
    key.m_textColor = read(&object, "text_color", 0u);
    key.m_fillColor = read(&object, "fill_color", 0u);
    key.m_frameColor = read(&object, "frame_color", 0u);
    for (const FlagField& field : kFlagFields)
        key.m_alignmentFlags |= packWord(field, read(&object, field.m_attribute, std::string()));
    return key;
}

bool UserEntityTextProfile::createCategory(usrObject& object)
{
    if (!hasMeat())
        return false;
    RedrawBlocker bracket(*this);
    const TTextModelAttributes key = textModelAttributes(object);
    return placeInCategory(object, m_textAttributes2ModelsIDs, key, dmText, placementOf(object),
                           [&key](ModelParams& params) {
                               params.emplace_back("font_size", velm::WNumber::toWstring(key.m_fontSize));
                               params.emplace_back("size_shrinking", velm::WNumber::toWstring(key.m_sizeShrinking));
                               // A word the style does not know leaves the map's own setting.
                               for (const FlagField& field : kFlagFields)
                                   if (const wchar_t* word = unpackWord(field, key.m_alignmentFlags))
                                       params.emplace_back(field.m_attribute, word);
                               params.emplace_back("text_color", colourText(key.m_textColor));
                               params.emplace_back("fill_color", colourText(key.m_fillColor));
                               params.emplace_back("frame_color", colourText(key.m_frameColor));
                           });
}

std::wstring UserEntityTextProfile::constructLabel(const usrObject& object) const
{
    std::wstring label =
        read(&object, "label_contains_name", false) ? read(&object, "name", std::wstring()) : std::wstring();
    const std::wstring description = read(&object, "label_contains_description", false)
                                         ? read(&object, "description", std::wstring())
                                         : std::wstring();
    if (!description.empty()) {
        if (!label.empty())
            label += L',';
        label += description;
    }
    return label;
}

bool UserEntityTextProfile::createEntity(const usrObject& object) const
{
    const attribute position(read(&object, "position", TmPoint<int>(0, 0)));
    const attribute label(constructLabel(object).c_str(), atWstring);
    return addEntries(object, dmText, "add_entity_text", {&position, &label});
}

void UserEntityTextProfile::createMapEntities(unsigned category, const std::vector<usrObject>& objects) const
{
    addShownEntities(category, dmText, objects, "add_entities_text",
                     [this](const usrObject& object) { return constructLabel(object); });
}

bool UserEntityTextProfile::updateLabel(usrObject& object)
{
    if (!hasMeat())
        return false;
    if (read(&object, "status", 2) < 2)
        return true;
    RedrawBlocker bracket(*this);
    action_hide(object, nullptr);
    return action_show(object, nullptr);
}

// The entities are taken off and put back once: drawing them again in between would hand the
// map the same entity twice.
bool UserEntityTextProfile::action_labelChanged(usrObject& object, const attrSet* params, const char* attributeName)
{
    RedrawBlocker bracket(*this);
    if (!copyParameter(object, params, attributeName))
        return false;
    const int status = read(&object, "status", 2);
    action_hide(object, nullptr);
    return status >= 2 ? action_show(object, nullptr) : true;
}

bool UserEntityTextProfile::action_modelParameterChanged(usrObject& object, const attrSet* params,
                                                         const char* attributeName)
{
    return restyle(object, params, attributeName, dmText,
                   [this](usrObject& target) { return UserEntityTextProfile::createCategory(target); });
}

#define TEXT_ACTION(member, kind, attributeName)                                                                       \
    bool UserEntityTextProfile::member(usrObject& object, const attrSet* params)                                       \
    {                                                                                                                  \
        return kind(object, params, attributeName);                                                                    \
    }
TEXT_ACTION(action_setName, action_labelChanged, "name")
TEXT_ACTION(action_setDescription, action_labelChanged, "description")
TEXT_ACTION(action_setLabelContainsName, action_labelChanged, "label_contains_name")
TEXT_ACTION(action_setLabelContainsDescription, action_labelChanged, "label_contains_description")
TEXT_ACTION(action_setPosition, action_labelChanged, "position")
TEXT_ACTION(action_setFontSize, action_modelParameterChanged, "font_size")
TEXT_ACTION(action_setSizeShrinking, action_modelParameterChanged, "size_shrinking")
TEXT_ACTION(action_setHorizontalAlignment, action_modelParameterChanged, "horizontal_align")
TEXT_ACTION(action_setVerticalAlignment, action_modelParameterChanged, "vertical_align")
TEXT_ACTION(action_setSurround, action_modelParameterChanged, "surround")
TEXT_ACTION(action_setTextColor, action_modelParameterChanged, "text_color")
TEXT_ACTION(action_setFillColor, action_modelParameterChanged, "fill_color")
TEXT_ACTION(action_setFrameColor, action_modelParameterChanged, "frame_color")
#undef TEXT_ACTION

#define LABEL_PART(member, attributeName, on)                                                                          \
    bool UserEntityTextProfile::member(usrObject& object, const attrSet*)                                              \
    {                                                                                                                  \
        object.attr(attributeName) = on;                                                                               \
        return updateLabel(object);                                                                                    \
    }
LABEL_PART(action_showName, "label_contains_name", true)
LABEL_PART(action_hideName, "label_contains_name", false)
LABEL_PART(action_showDescription, "label_contains_description", true)
LABEL_PART(action_hideDescription, "label_contains_description", false)
#undef LABEL_PART
