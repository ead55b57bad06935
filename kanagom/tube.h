#pragma once

// The object store of the application: a registry of effectors by name, through which profiles
// and plug-ins reach them. The effector registered as "whole" holds the objects; the store's
// services (insert, search, fetch, erase, apply) run its operations. The tube does not own the
// effectors; copies share them.

#include "common/rovenna_export.h"
#include "kanagom/attr_set.h"
#include "kanagom/usr_object.h"

#include <map>
#include <string>
#include <vector>

namespace kanagom {

class attribute;
class effector;
class _posCursor;

class ROVENNA_EXPORT tube {
public:
    tube();
    tube(const tube& other);
    tube& operator=(const tube& other);
    virtual ~tube();

    // The effector becomes the registry entry of its name, replacing an earlier one; under
    // "whole" it also becomes the storage.
    void registerEffector(effector* engine);
    // Removes the registry entry of the effector's name, if any; a released storage no longer
    // takes inserts.
    void releaseEffector(effector* engine);
    // The registered effector of that name, or null.
    effector* eff(const char* name) const;

    // Stores the object (its body is shared); the result of the storage's "put".
    bool insert(const usrObject& object);
    // Starts a search for the objects that pass the filter; the cursor goes to release.
    _posCursor* search(const attrSet& filter) const;
    // The next match into object; false at the end (object unchanged).
    bool fetch(_posCursor*& cursor, usrObject& object) const;
    // Up to count next matches.
    std::vector<usrObject> fetch(_posCursor*& cursor, unsigned count) const;
    // Ends a search: deletes the cursor and nulls it.
    void release(_posCursor*& cursor) const;
    // Every match, in store order.
    std::vector<usrObject> fetch(const attrSet& filter) const;
    // Removes every match; how many.
    unsigned erase(const attrSet& filter);
    // Runs the profile action on every match; true when every run returned true (or none ran).
    bool apply(const attrSet& filter, const char* action, const attrSet* params);
    bool apply(const char* action, const attrSet* params);
    // The string matching of all later matching in this store (open searches included).
    void setSearchMode(SearchMode mode);

private:
    // The storage found through the registry; throws without one.
    effector* whole() const;
    bool run(int code, _posCursor*& cursor, const std::vector<const attribute*>& in,
             const std::vector<attribute*>& out) const;

    // The storage's operation codes, resolved when it is registered.
    struct Codes {
        int begin = -1, get = -1, end = -1, apply = -1, advance = -1, erase = -1, setmode = -1;
    };

    std::map<std::string, effector*> m_effectors;
    effector* m_pWhole;
    int m_putCode;
    Codes m_codes;
    std::vector<const attribute*> m_in;
    std::vector<attribute*> m_out;
};

} // namespace kanagom
