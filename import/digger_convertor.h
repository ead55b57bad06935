#pragma once

// The import's record convertor: two coordinate texts of the system the user chose, or one
// postcode, to a map position. The recipe decides: a conversion recipe of the common library, or
// "Postcode" followed by the ids of the sheets whose tables know the postcodes. It prepares
// itself at the first conversion after a reset and keeps that preparation until the next reset,
// whatever becomes of the recipe meanwhile.

#include "import/import_convertor.h"

#include <memory>
#include <string>
#include <vector>

class AtlasComposer;

namespace convertor {
class Coordinator;
}
namespace tie {
class base;
}
namespace tie_deps {
class Pcd2LatLon;
}

namespace import {

// What the convertor needs of the import core: its table database and its atlas (null while
// none is open).
class ConvertorContext {
public:
    virtual ~ConvertorContext() = default;
    virtual tie::base* tieBase() = 0;
    virtual const AtlasComposer* atlas() = 0;
};

} // namespace import

namespace digger {

class PostcodeAreas;

class DiggerConvertor : public import::ImportConvertor {
public:
    enum Mode { NotPrepared = 0, Coordinates = 1, PostcodeTable = 2, PostcodeAreaCentres = 3 };

    explicit DiggerConvertor(import::ConvertorContext* core);
    ~DiggerConvertor() override;

    void reset() override;
    bool convert(const std::wstring& first, const std::wstring& second, TmPoint<int>& out) override;

    const std::vector<std::string>& parameters() const { return m_parameters; }

private:
    void prepare();

    import::ConvertorContext* m_core;
    std::unique_ptr<convertor::Coordinator> m_coordinator;
    std::unique_ptr<tie_deps::Pcd2LatLon> m_postcodeTable;
    std::unique_ptr<PostcodeAreas> m_postcodeAreas;
    std::vector<std::string> m_parameters;
};

} // namespace digger
