#pragma once

// The graphic half of a MapInfo interchange pair: the ".mif" file with its header (version,
// character set, delimiter, coordinate system, columns) and one object a record, converted into
// map points through the recipe that the file's coordinate system gives. Points give icons (and
// the icon image their symbol names), lines and polylines lines, regions, rectangles and ellipses
// areas, texts texts; arcs, multipoints, collections and objects this reader does not know are
// read past as unsupported records, so that the attribute file stays in step.

#include "common/convertor/coordinator.h"
#include "common/filedriver/text_reader.h"
#include "import/meat_parser.h"
#include "import/text_decoder.h"

#include <climits>
#include <memory>

namespace meatparser_private {

class MifParser : public meatparser::MeatParser {
public:
    MifParser();
    ~MifParser() override;

    bool open(const std::wstring& path) override;
    void close() override;
    // Reads the current object and answers whether a further one follows. False with m_error set
    // when the object's lines are missing or damaged.
    bool next() override;
    void rewind() override;
    // Kind 0: the coordinate recipe.
    std::string property(int kind) override;
    bool setProperty(int kind, const std::string& value) override;

private:
    enum Status { Read, Missing, Damaged };

    bool readHeader();
    bool readColumns();
    // Takes the next line of the file; false at its end.
    bool nextLine();
    // Reads the object of the current line with its clauses into parts and leaves the line after
    // it current; the data meaning it gives in meaning.
    Status readObject(std::vector<std::vector<TmPoint<int>>>& parts, int& meaning, int depth);
    // Count lines of one coordinate pair each.
    Status readPoints(long long count, std::vector<TmPoint<int>>& part);
    // A count from the rest of the current line, else from the next line.
    Status readCount(class MifTokens& tokens, long long& count);
    // False when the texts are not numbers; a point the system cannot place marks the object
    // unplaced.
    bool convert(const std::string& x, const std::string& y, TmPoint<int>& point);
    // Passes the clause lines that begin with one of the keywords; reads a point's symbol.
    void readClauses(std::initializer_list<const char*> keywords, bool symbol);
    void readSymbol();
    std::wstring decode(const std::string& text) const;
    bool lineIs(const char* keyword) const;
    bool fail(const std::string& why);

    std::unique_ptr<filedriver::TextReader> m_reader;
    convertor::Coordinator m_coordinator;
    TextDecoder m_decoder;
    int m_dataStart = INT_MAX;
    char m_delimiter = '\t';
    bool m_hasLine = false;
    // Objects read since the start of the data.
    int m_object = 0;
    // Whether a point of the current object could not be placed.
    bool m_unplaced = false;
    std::string m_path;
};

} // namespace meatparser_private
