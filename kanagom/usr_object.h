#pragma once

// A user object: a cheap handle to a shared, reference-counted body that holds the object's
// attributes and its profile. Copies of a handle share the body, so a change made through one
// is seen through all (the object store's copy included). The last handle to go detaches the
// body from its profile, which runs the profile's destroy action, and frees it.
//
// Every body carries "_profile" (its profile's name, empty without one) and "_id", a number
// taken from a process-wide counter when the body is made; handles that share a body share it.

#include "common/rovenna_export.h"
#include "kanagom/attr_set.h"

#include <new>

namespace kanagom {

class usrObjectBody;
class usrObjectLoose;

class ROVENNA_EXPORT usrObject : public attrSet {
public:
    // A new object without a profile.
    usrObject();
    // A new object laid out by the profile, whose create action runs.
    usrObject(profile* prof, int unused);
    // A new object holding copies of the loose set's attributes under its own "_id", laid out by
    // the profile (null: none), whose create action runs.
    usrObject(const usrObjectLoose& loose, profile* prof);
    // A new object of the profile from a list of attribute name, tag and the tag's arguments,
    // ended by a null name:
    //   atUint, atInt: one (unsigned) int        atUshort, atShort: one promoted int (low 16 bits)
    //   atBool: one int, non-zero is true        atDouble: one double
    //   atEnum: the allowed values (comma list), then the value to select, narrow C strings
    //   atString: narrow C string                atWstring, atFilePath: wide C string
    //   atCoord: two ints, latitude first, then longitude
    //   atUintArray .. atCoordArray: a pointer to the vector
    //   atDbsIds: a pointer to a DbsIds          atMpvIdsArray: a pointer to a vector of MpvIds
    // Any other tag throws.
    usrObject(profile* prof, ...);
    // A new object holding copies of the set's names and attributes, its "_id" included; no
    // profile and no profile action.
    explicit usrObject(const attrSet& set);
    // Shares the other's body.
    usrObject(const usrObject& other) noexcept;
    usrObject& operator=(const usrObject& other);
    ~usrObject() override;

    bool match(const attrSet& filter, SearchMode mode) const override;
    // Runs the old profile's destroy action, lays the object out by the new one, names it in
    // "_profile" and runs its create action.
    void setProf(profile* prof) override;
    // Detaches the profile and removes every attribute, "_profile" and "_id" included.
    void clear() override;

    attribute* attp(int index) override;
    attribute* attp(const char* name) override;
    const attribute* attpc(int index) const override;
    const attribute* attpc(const char* name) const override;
    attribute& attr(int index) override;
    attribute& attr(const char* name) override;
    const attribute& attrc(int index) const override;
    const attribute& attrc(const char* name) const override;
    std::vector<const attribute*> attributes() const override;
    unsigned numOfAttrs() const override;
    std::string attrName(int index) const override;
    const std::map<std::string, int>& getNames() const override;
    std::vector<attribute*> getAttrs() const override;
    virtual bool attrExists(const char* name) const;

    profile* prof() const;

    // Runs a profile action on this object. The object needs a profile that works on a tube;
    // without one these throw, and the forms taking std::nothrow return false. An action name
    // the profile lacks is passed on as index -1.
    bool apply(int action, const attrSet* params = nullptr);
    bool apply(const char* action, const attrSet* params = nullptr);
    bool apply(int action, const std::nothrow_t&, const attrSet* params = nullptr);
    bool apply(const char* action, const std::nothrow_t&, const attrSet* params = nullptr);
    bool isActionEnabled(int action);
    bool isActionEnabled(const char* action);
    bool isActionEnabled(int action, const std::nothrow_t&);
    bool isActionEnabled(const char* action, const std::nothrow_t&);

    // Same profile and equal attributes ("_id" included).
    bool operator==(const usrObject& other) const;
    bool operator!=(const usrObject& other) const { return !(*this == other); }

    // A new object with copies of the object's attributes, a new "_id" and the same profile,
    // whose create action runs.
    static usrObject deepCopy(const usrObject& object);
    // Advances the process-wide counter and returns the new number.
    static unsigned uniqueId();
    static void resetUniqueId();

private:
    void adopt(const usrObjectLoose& loose, profile* prof);
    void bind(profile* prof);
    void release() noexcept;
    bool hasWorkingProfile() const;

    static unsigned _unique_id;

    usrObjectBody* m_pBody;
};

} // namespace kanagom
