#pragma once

// The plain attribute set: attributes owned by the set, reached by index or by name, with no
// profile. It is the search filter, the action parameter list and the body of user objects.
// Copies are deep.

#include "common/rovenna_export.h"
#include "kanagom/attr_set.h"
#include "kanagom/attribute.h"

#include <memory>

namespace kanagom {

class ROVENNA_EXPORT usrObjectLoose : public attrSet {
public:
    usrObjectLoose();
    usrObjectLoose(const usrObjectLoose& other);
    usrObjectLoose& operator=(const usrObjectLoose& other);
    ~usrObjectLoose() override;

    // Called on a stored set with the filter: every name of the filter but "_match" must be here
    // and pass. A null attribute on either side passes; otherwise the attributes must be equal
    // (this one on the left), or, in prefix and substring mode, two texts of the same tag (narrow
    // or wide) must match without regard to case. An empty filter matches every set.
    bool match(const attrSet& filter, SearchMode mode) const override;
    // The profile's attributes first, in its order, each with its existing value or else the
    // profile's default; then the other attributes in name order. An existing attribute of
    // another tag than the profile's throws and leaves the set as it was. The set does not keep
    // the profile.
    void setProf(profile* prof) override;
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

    // The same names at the same indexes with equal attributes.
    bool operator==(const usrObjectLoose& other) const;
    bool operator!=(const usrObjectLoose& other) const { return !(*this == other); }

    // Replaces names and attributes by the given names and copies of the given attributes.
    void setGuts(const std::map<std::string, int>& names, const std::vector<attribute*>& attributes);

private:
    const attribute& at(int index) const;

    std::map<std::string, int> m_names;
    std::vector<std::unique_ptr<attribute>> m_attributes;
};

} // namespace kanagom
