#pragma once

// An effector is a named provider of numbered operations whose inputs and outputs are lists of
// attributes; profiles and plug-ins reach it by name through a tube. An operation's code is its
// index in the effector's table of description rows. The attributes of both lists belong to the
// caller; an operation reads the inputs and assigns into the outputs.
//
// A search runs over a cursor that an effector's first operation of the search creates and its
// last deletes.

#include "common/rovenna_export.h"
#include "kanagom/at_type_tag.h"

#include <string>
#include <vector>

namespace kanagom {

class attribute;
class effector;

// One operation row: name, input and output type texts (tag names separated by commas, empty
// for none). Tables end with a row whose name is null. The effector keeps pointers to the rows,
// so they live as long as it does.
struct _operation_dscr {
    const char* name;
    const char* input;
    const char* output;
};

class ROVENNA_EXPORT _posCursor {
public:
    virtual ~_posCursor();
    // Whether the cursor stands on an object of that effector.
    virtual bool isValid(const effector* owner) const = 0;
    // A tag of the cursor's class.
    virtual int kind() const = 0;
};

// A resolved operation: the effector (not owned) and the operation's code.
struct _effOper {
    effector* m_pEffector = nullptr;
    int m_code = -1;
};

class ROVENNA_EXPORT effector {
public:
    effector();
    effector(const effector& other);
    effector& operator=(const effector& other);
    virtual ~effector();

    // The name a tube registers it under.
    virtual std::string name() const = 0;
    // True on success; false on failure or at the end of a search.
    virtual bool operation(int code, _posCursor*& cursor, const std::vector<const attribute*>& in,
                           const std::vector<attribute*>& out) = 0;
    virtual bool isOperationAvailable(int code, _posCursor*& cursor) = 0;

    // Rows up to the null name; with append they follow the existing ones.
    void parse_dscr(const _operation_dscr* rows, bool append);
    // The code of the first operation with exactly that name, -1 when none.
    int opCode(const char* name) const;
    int numOfOperations() const;
    // The tag of a type text ("uint", "coord[]" ...); atNull for any other text.
    static atTypeTag typeName(const std::string& text);
    // Whether the lists have as many attributes as the operation's row declares, each of the
    // declared tag, position by position. A code outside the table throws.
    bool checkParams(int code, const std::vector<const attribute*>& in, const std::vector<attribute*>& out) const;

private:
    std::vector<const _operation_dscr*> m_operations;
};

} // namespace kanagom
