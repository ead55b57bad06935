#pragma once

// The write cursor of a writable table: a read cursor over a file opened for reading and writing,
// bound also to input atoms. setRecord rewrites the current record, deleteRecord marks it deleted
// and moves on, appendRecord adds a record at the end; each write reaches the file at once and
// keeps the header's record count. lastRecord finishes the file and puts a new table in place.

#include "tie_driver/ttw/cursor_ttb2r.h"

namespace tie_engine {

class cursorTtb2W : public cursorTtb2R {
public:
    // One input pointer per input reference of the description (those of other relations are
    // skipped).
    cursorTtb2W(relationTtb2W* table, const curInfoTtb2W& info, const std::vector<tie::atom*>& outputs,
                const std::vector<const tie::atom*>& inputs);
    ~cursorTtb2W() override;

    // The three do nothing on a cursor that stands on no record (appendRecord excepted). A value
    // the column refuses leaves the file unchanged.
    void setRecord() override;
    void deleteRecord() override;
    void appendRecord() override;
    void lastRecord() override;

private:
    // Stores every input into record; a refusal marks the table's writing failed.
    void storeInputs(std::vector<unsigned char>& record);
    void writeAt(std::uint32_t offset, const void* data, std::uint32_t bytes, const char* operation);
    void writeHeader(int change, const char* operation);

    std::vector<std::pair<const tie::atom*, Column>> m_inputs;
    bool m_finished;
};

} // namespace tie_engine
