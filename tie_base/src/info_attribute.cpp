#include "tie_base/info_attribute.h"

#include "tie_base/tie_error.h"

namespace tie {

namespace {

constexpr char kUnit[] = "..\\..\\tie_base\\src\\info_attribute";

bool isText(aType type) { return type == _string || type == _wstring; }

} // namespace

attrInfo::attrInfo() : m_notNull(false), m_unique(false), m_length(0), m_visible(false), m_folded(false) {}

attrInfo::attrInfo(const std::string& name, aType type) : attrInfo()
{
    m_name = name;
    m_defVal.setNull(type);
}

attrInfo::attrInfo(const attrInfo& other) = default;
attrInfo& attrInfo::operator=(const attrInfo& other) = default;
attrInfo::~attrInfo() = default;

bool attrInfo::operator==(const attrInfo& other) const
{
    return m_name == other.m_name && m_defVal == other.m_defVal && m_notNull == other.m_notNull &&
           m_unique == other.m_unique && m_length == other.m_length && m_coding == other.m_coding &&
           m_visible == other.m_visible && m_userName == other.m_userName && m_folded == other.m_folded;
}

const std::string& attrInfo::name() const { return m_name; }
void attrInfo::setName(const std::string& name) { m_name = name; }

aType attrInfo::type() const { return m_defVal.type(); }

void attrInfo::setType(aType type)
{
    if (type == m_defVal.type())
        return;
    // Through a plain null, so that _notype too becomes the column's type.
    m_defVal = atom();
    m_defVal.setNull(type);
}

const atom& attrInfo::defVal() const { return m_defVal; }
void attrInfo::setDefVal(const atom& value) { m_defVal = value; }
bool attrInfo::notNull() const { return m_notNull; }
void attrInfo::setNotNull(bool value) { m_notNull = value; }
bool attrInfo::unique() const { return m_unique; }
void attrInfo::setUnique(bool value) { m_unique = value; }
const std::string& attrInfo::coding() const { return m_coding; }
void attrInfo::setCoding(const std::string& coding) { m_coding = coding; }
bool attrInfo::visible() const { return m_visible; }
void attrInfo::setVisible(bool value) { m_visible = value; }
const std::wstring& attrInfo::userName() const { return m_userName; }
void attrInfo::setUserName(const std::wstring& userName) { m_userName = userName; }
bool attrInfo::folded() const { return m_folded; }
void attrInfo::setFolded(bool value) { m_folded = value; }

std::uint32_t attrInfo::length() const
{
    requireText();
    return m_length;
}

void attrInfo::setLength(std::uint32_t length)
{
    requireText();
    m_length = length;
}

bool attrInfo::variableLength() const { return isText(type()) && m_length == 0; }

void attrInfo::requireText() const
{
    if (!isText(type()))
        TIE_THROW(kUnit, tieError("attrInfo::length can be called only for _string or _wstring types"));
}

} // namespace tie
