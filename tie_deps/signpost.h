#pragma once

// Road signposts: which signposts stand on a routing link, the links each signpost path runs
// through, and the texts of one signpost. Read from three tables of each map sheet: the relation
// "signpost_p1" (signposts by link, sorted by link key), the lookup table "signpost_p2.tth" (the
// links of each path) and the relation "signpost_i" (the texts).

#include "common/rovenna_export.h"
#include "kanagom/map_values.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AtlasComposer;

namespace tie {
class base;
} // namespace tie

namespace tie_engine {
class TthTable;
} // namespace tie_engine

namespace tie_deps {

class ROVENNA_EXPORT ASignpost {
public:
    struct PathId {
        std::uint16_t sheet = 0xFFFF;
        // Where the signpost's content begins in the sheet's "signpost_i".
        std::uint32_t record = 0;
    };
    struct Path : PathId {
        // The queried link first.
        std::vector<RtgIds> links;
    };
    // One piece of signpost text.
    struct Element {
        std::uint32_t infoType = 0; // 0 .. 63
        std::uint16_t destSeq = 0;
        std::wstring text;
    };

    virtual std::vector<Path> querySigns(const RtgIds& link) = 0;
    virtual std::vector<std::vector<Element>> signContent(const PathId& id) = 0;
    virtual ~ASignpost();
};

class ROVENNA_EXPORT Signpost : public ASignpost {
public:
    // A match in "signpost_p1".
    struct LinkRecNo {
        std::uint32_t orderLink = 0;
        std::uint32_t record = 0;
    };

    // Opens nothing yet; database and atlas outlive the object.
    Signpost(const AtlasComposer& atlas, tie::base& db);
    ~Signpost() override;
    Signpost(const Signpost&) = delete;
    Signpost& operator=(const Signpost&) = delete;

    // Missing relations give empty answers; a missing or damaged "signpost_p2.tth" throws.
    std::vector<Path> querySigns(const RtgIds& link) override;
    std::vector<std::vector<Element>> signContent(const PathId& id) override;

protected:
    class Reader;

    std::vector<LinkRecNo> pathFirst(const RtgIds& link);
    void pathsSecond(std::uint32_t record, std::uint16_t sheet, std::vector<RtgIds>& links);
    // The match at the reader's record.
    LinkRecNo getRow(std::uint32_t record, Reader& cursor);
    static std::uint32_t keyize(const RtgIds& link);
    static RtgIds dekeyize(std::uint16_t sheet, std::uint32_t key);

private:
    tie::base& m_db;
    const AtlasComposer& m_atlas;
    int m_sheet = -1;
    std::unique_ptr<tie_engine::TthTable> m_table;
};

} // namespace tie_deps
