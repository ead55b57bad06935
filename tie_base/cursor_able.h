#pragma once

// What a query will do with a cursor; the planner hands it to a relation when it asks how the
// relation could be read or written.

namespace tie {

struct _cursorAble {
    bool select = false;  // read records
    bool update = false;  // change records
    bool insert = false;  // append records
    bool remove = false;  // delete records
};

} // namespace tie
