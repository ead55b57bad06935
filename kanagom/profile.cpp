#include "kanagom/profile.h"

#include "common/exception.h"
#include "common/tokenizer.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"

#include <utility>

namespace kanagom {

namespace {

std::string narrow(const char* text)
{
    return text ? text : "";
}
std::wstring wide(const wchar_t* text)
{
    return text ? text : L"";
}

using NoInputs = std::vector<const attribute*>;
using NoOutputs = std::vector<attribute*>;

// An index is compared as an unsigned number, so a negative one is out of range too.
bool inRange(int i, std::size_t size)
{
    return static_cast<std::size_t>(static_cast<unsigned>(i)) < size;
}

template <typename Entry> int indexByName(const std::vector<Entry>& entries, const char* name)
{
    if (!name)
        return -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].m_name == name)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

profile::profile() : m_pBase(nullptr) {}
profile::profile(tube* base) : m_pBase(base) {}

profile::profile(const profile& other)
    : m_pBase(other.m_pBase), m_attributes(other.m_attributes), m_actions(other.m_actions)
{
}

profile& profile::operator=(const profile& other) = default;
profile::~profile() = default;

bool profile::actionCreate(usrObject&)
{
    return true;
}
bool profile::actionDestroy(usrObject&)
{
    return true;
}

bool profile::actionCopyAttributeValue(usrObject& object, const usrObjectLoose& source, const char* name)
{
    if (!name || !object.attrExists(name) || !source.attrExists(name))
        return false;
    object.attr(name) = source.attrc(name);
    return true;
}

void profile::parse_dscr(const _attr_dscr* attributes, const _action_dscr* actions, bool append)
{
    if (!append) {
        m_attributes.clear();
        m_actions.clear();
    }
    if (m_attributes.empty()) {
        m_attributes.push_back({"_profile", atString, L"", L"", -1, "", false, L"", false});
        m_attributes.push_back({"_id", atUint, L"", L"", -1, "", false, L"", false});
    }
    for (const _attr_dscr* row = attributes; row && row->name; ++row) {
        if (attrIdx(row->name) >= 0)
            continue;
        m_attributes.push_back({row->name, row->type, wide(row->userName), wide(row->description), row->maxSize,
                                narrow(row->validValues), row->editable, wide(row->defaultValue), row->serialisable});
    }
    for (const _action_dscr* row = actions; row && row->name; ++row) {
        if (actIdx(row->name) >= 0)
            continue;
        m_actions.push_back({row->name, narrow(row->effector), wide(row->userName), wide(row->description)});
    }
}

// Attribute descriptions.

const profile::AttrEntry& profile::attrEntry(int i, const char* operation) const
{
    if (!inRange(i, m_attributes.size()))
        VELM_THROW(velm::exception("profile::%s overflow name=%s", operation, name().c_str()));
    return m_attributes[static_cast<std::size_t>(i)];
}

profile::AttrEntry& profile::attrEntry(int i, const char* operation)
{
    return const_cast<AttrEntry&>(std::as_const(*this).attrEntry(i, operation));
}

int profile::numOfAttrs() const
{
    return static_cast<int>(m_attributes.size());
}
atTypeTag profile::attrType(int i) const
{
    return attrEntry(i, "attrType").m_type;
}
const std::string& profile::attrName(int i) const
{
    return attrEntry(i, "attrName").m_name;
}
int profile::attrMaxSize(int i) const
{
    return attrEntry(i, "attrMaxSize").m_maxSize;
}

std::vector<std::string> profile::attrValidValues(int i) const
{
    return velm::Tokenizer(attrEntry(i, "attrValidValues").m_validValues, ",", false);
}

bool profile::attrIsUserVisible(int i) const
{
    return !attrEntry(i, "attrIsUserVisible").m_userName.empty();
}
bool profile::attrIsUserEditable(int i) const
{
    return attrEntry(i, "attrIsUserEditable").m_editable;
}
bool profile::attrIsSerialisable(int i) const
{
    return attrEntry(i, "attrIsSerialisable").m_serialisable;
}

void profile::attrSetUserEditable(int i, bool editable)
{
    attrEntry(i, "attrSetUserEditable").m_editable = editable;
}

void profile::attrSetSerialisable(int i, bool serialisable)
{
    attrEntry(i, "attrSetSerialisable").m_serialisable = serialisable;
}

const std::wstring& profile::attrUserName(int i) const
{
    return attrEntry(i, "attrUserName").m_userName;
}
const std::wstring& profile::attrUserDescription(int i) const
{
    return attrEntry(i, "Description").m_description;
}
const std::wstring& profile::attrDefaultValue(int i) const
{
    return attrEntry(i, "attrDefaultValue").m_defaultValue;
}

void profile::attrLocaliseName(int i, const wchar_t* name)
{
    attrEntry(i, "attrLocaliseName").m_userName = wide(name);
}

void profile::attrLocaliseDescription(int i, const wchar_t* description)
{
    attrEntry(i, "attrLocaliseDescription").m_description = wide(description);
}

int profile::attrIdx(const char* name) const
{
    return indexByName(m_attributes, name);
}

// Action descriptions.

const profile::ActionEntry& profile::actEntry(int i, const char* operation) const
{
    if (!inRange(i, m_actions.size()))
        VELM_THROW(velm::exception("profile::%s overflow name=%s", operation, name().c_str()));
    return m_actions[static_cast<std::size_t>(i)];
}

profile::ActionEntry& profile::actEntry(int i, const char* operation)
{
    return const_cast<ActionEntry&>(std::as_const(*this).actEntry(i, operation));
}

int profile::numOfActions() const
{
    return static_cast<int>(m_actions.size());
}
const std::string& profile::actName(int i) const
{
    return actEntry(i, "actName").m_name;
}
bool profile::actIsUserVisible(int i) const
{
    return !actEntry(i, "actIsUserVisible").m_userName.empty();
}
const std::wstring& profile::actUserName(int i) const
{
    return actEntry(i, "actUserName").m_userName;
}

const std::wstring& profile::actUserDescription(int i) const
{
    return actEntry(i, "actUserDescription").m_description;
}

void profile::actLocaliseName(int i, const wchar_t* name)
{
    actEntry(i, "actLocaliseName").m_userName = wide(name);
}

void profile::actLocaliseDescription(int i, const wchar_t* description)
{
    actEntry(i, "actLocaliseDescription").m_description = wide(description);
}

int profile::actIdx(const char* name) const
{
    return indexByName(m_actions, name);
}

// Effectors.

effector* profile::eff(const char* name) const
{
    return m_pBase ? m_pBase->eff(name) : nullptr;
}

_effOper profile::operCode(effector* engine, const char* operationName) const
{
    if (!engine)
        VELM_THROW(velm::exception("profile::operCode no engine to ask to."));
    const int code = engine->opCode(operationName);
    if (code == -1)
        VELM_THROW(velm::exception("profile::operCode no operationName='%s'", narrow(operationName).c_str()));
    return {engine, code};
}

_effOper profile::operCode(const char* effectorName, const char* operationName) const
{
    if (!m_pBase)
        VELM_THROW(velm::exception("profile::operCode no tube to ask to (loose profile)"));
    return operCode(eff(effectorName), operationName);
}

bool profile::oper(const _effOper& op, _posCursor*& cursor, const std::vector<const attribute*>& in,
                   const std::vector<attribute*>& out) const
{
    return op.m_pEffector && op.m_pEffector->operation(op.m_code, cursor, in, out);
}

bool profile::oper(const _effOper& op, const std::vector<const attribute*>& in,
                   const std::vector<attribute*>& out) const
{
    _posCursor* cursor = nullptr;
    return oper(op, cursor, in, out);
}

bool profile::oper(const _effOper& op, const std::vector<const attribute*>& in) const
{
    return oper(op, in, NoOutputs());
}

bool profile::oper(const _effOper& op, const std::vector<const attribute*>& in, attribute* out) const
{
    return oper(op, in, std::vector<attribute*>{out});
}

bool profile::oper(const _effOper& op, attribute* out) const
{
    return oper(op, NoInputs(), std::vector<attribute*>{out});
}

bool profile::oper(const _effOper& op, const attribute* in) const
{
    return oper(op, std::vector<const attribute*>{in}, NoOutputs());
}

bool profile::oper(const _effOper& op, const attribute* in, const std::vector<attribute*>& out) const
{
    return oper(op, std::vector<const attribute*>{in}, out);
}

bool profile::oper(const _effOper& op, const attribute* in, attribute* out) const
{
    return oper(op, std::vector<const attribute*>{in}, std::vector<attribute*>{out});
}

} // namespace kanagom
