#pragma once

// A profile describes one kind of user object: the attributes its objects carry (name, tag,
// display name and description, size limit, allowed values, flags, default value) and the
// actions that can run on them. Concrete profiles derive from it, fill the tables from
// description rows and implement the actions, reaching the map and the database through the
// effectors of the tube they work on. A profile without a tube is called loose.
//
// Every attribute table built from scratch starts with the two fixed attributes "_profile" and
// "_id", which the user never sees, edits or saves.

#include "common/rovenna_export.h"
#include "kanagom/at_type_tag.h"
#include "kanagom/effector.h"

#include <string>
#include <vector>

namespace kanagom {

class attrSet;
class attribute;
class tube;
class usrObject;
class usrObjectLoose;

// One attribute description row; arrays end with a row whose name is null. Null texts read as
// empty ones.
struct _attr_dscr {
    const char* name;
    atTypeTag type;
    const wchar_t* userName;
    const wchar_t* description;
    int maxSize;
    const char* validValues;
    bool editable;
    const wchar_t* defaultValue;
    bool serialisable;
};

// One action description row; arrays end with a row whose name is null.
struct _action_dscr {
    const char* name;
    const char* effector;
    const wchar_t* userName;
    const wchar_t* description;
};

class ROVENNA_EXPORT profile {
public:
    struct AttrEntry {
        std::string m_name;
        atTypeTag m_type = atNull;
        // Empty: hidden from the user.
        std::wstring m_userName;
        std::wstring m_description;
        // Length limit of a text attribute.
        int m_maxSize = -1;
        // Comma-separated allowed values of an enum.
        std::string m_validValues;
        bool m_editable = false;
        std::wstring m_defaultValue;
        bool m_serialisable = false;
    };

    struct ActionEntry {
        std::string m_name;
        // The effector the action needs; kept for the concrete profile.
        std::string m_effector;
        // Empty: hidden from the user.
        std::wstring m_userName;
        std::wstring m_description;
    };

    profile();
    explicit profile(tube* base);
    // Copies the tube and the tables; the copy's display name starts empty.
    profile(const profile& other);
    // Copies the tube, the tables and the display name.
    profile& operator=(const profile& other);
    virtual ~profile();

    // The internal name, written into each object's "_profile".
    virtual std::string name() const = 0;
    // An action on the profile as a whole.
    virtual bool actionDo(int action, const attrSet* params) = 0;
    // An action on one object.
    virtual bool actionDo(usrObject& object, int action, const attrSet* params) = 0;
    // Runs when an object is bound to the profile.
    virtual bool actionCreate(usrObject& object);
    // Copies the named attribute from the loose set into the object when both have it.
    virtual bool actionCopyAttributeValue(usrObject& object, const usrObjectLoose& source, const char* name);
    // Runs when an object leaves the profile or its last handle goes.
    virtual bool actionDestroy(usrObject& object);
    virtual bool actIsEnabled(usrObject& object, int action) const = 0;

    tube* base() const { return m_pBase; }
    void setBase(tube* base) { m_pBase = base; }
    const std::wstring& userName() const { return m_userName; }
    void setUserName(const std::wstring& name) { m_userName = name; }

    // Attribute descriptions by index; an index outside the table throws.
    int numOfAttrs() const;
    atTypeTag attrType(int i) const;
    const std::string& attrName(int i) const;
    int attrMaxSize(int i) const;
    std::vector<std::string> attrValidValues(int i) const;
    bool attrIsUserVisible(int i) const;
    bool attrIsUserEditable(int i) const;
    bool attrIsSerialisable(int i) const;
    void attrSetUserEditable(int i, bool editable);
    void attrSetSerialisable(int i, bool serialisable);
    const std::wstring& attrUserName(int i) const;
    const std::wstring& attrUserDescription(int i) const;
    const std::wstring& attrDefaultValue(int i) const;
    void attrLocaliseName(int i, const wchar_t* name);
    void attrLocaliseDescription(int i, const wchar_t* description);
    // The first index with exactly that name, -1 when none.
    int attrIdx(const char* name) const;

    // Action descriptions by index; an index outside the table throws.
    int numOfActions() const;
    const std::string& actName(int i) const;
    bool actIsUserVisible(int i) const;
    const std::wstring& actUserName(int i) const;
    const std::wstring& actUserDescription(int i) const;
    void actLocaliseName(int i, const wchar_t* name);
    void actLocaliseDescription(int i, const wchar_t* description);
    int actIdx(const char* name) const;

protected:
    // Builds the tables from rows (actions may be null). Without append both tables start again;
    // a table built from scratch begins with "_profile" and "_id". Rows whose name is already in
    // a table are skipped, so each level of a profile hierarchy adds only its new names.
    void parse_dscr(const _attr_dscr* attributes, const _action_dscr* actions, bool append);

    // The tube's effector of that name; null without a tube or such an effector.
    effector* eff(const char* name) const;
    // Resolves an operation; throws when there is no effector or it does not know the name.
    _effOper operCode(effector* engine, const char* operationName) const;
    _effOper operCode(const char* effectorName, const char* operationName) const;

    // Run the operation and return its result (false for an unresolved operation). Every form
    // but the first passes a cursor slot of its own; single attributes go as one-element lists.
    bool oper(const _effOper& op, _posCursor*& cursor, const std::vector<const attribute*>& in,
              const std::vector<attribute*>& out) const;
    bool oper(const _effOper& op, const std::vector<const attribute*>& in, const std::vector<attribute*>& out) const;
    bool oper(const _effOper& op, const std::vector<const attribute*>& in) const;
    bool oper(const _effOper& op, const std::vector<const attribute*>& in, attribute* out) const;
    // A writable attribute receives the output; a read-only one is the input.
    bool oper(const _effOper& op, attribute* out) const;
    bool oper(const _effOper& op, const attribute* in) const;
    bool oper(const _effOper& op, const attribute* in, const std::vector<attribute*>& out) const;
    bool oper(const _effOper& op, const attribute* in, attribute* out) const;

private:
    const AttrEntry& attrEntry(int i, const char* operation) const;
    AttrEntry& attrEntry(int i, const char* operation);
    const ActionEntry& actEntry(int i, const char* operation) const;
    ActionEntry& actEntry(int i, const char* operation);

    tube* m_pBase;
    std::vector<AttrEntry> m_attributes;
    std::vector<ActionEntry> m_actions;
    std::wstring m_userName;
};

} // namespace kanagom
