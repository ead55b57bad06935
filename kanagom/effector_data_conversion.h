#pragma once

// "effectorDataConversion": converts database identifiers into map identifiers and back, through
// an identifier converter of the map database layer that it owns.
//
//   0 "dbs2mpv" (dbsids_array; out mpvids_array)
//   1 "mpv2dbs" (mpvidsex_array; out dbsids_array)
//
// The converter type provides init(...), free(), isInited(), dbs2mpv(in, out) and
// mpv2dbs(in, out), the last two appending to out.

#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "kanagom/effector_inputs.h"

#include <utility>
#include <vector>

namespace kanagom {

inline constexpr _operation_dscr kDataConversionOperations[] = {
    {"dbs2mpv", "dbsids_array", "mpvids_array"},
    {"mpv2dbs", "mpvidsex_array", "dbsids_array"},
    {nullptr, nullptr, nullptr},
};

template <class Converter> class effectorDataConversionOf : public effector {
public:
    effectorDataConversionOf() { parse_dscr(kDataConversionOperations, false); }

    std::string name() const override { return "effectorDataConversion"; }

    bool operation(int code, _posCursor*&, const std::vector<const attribute*>& in,
                   const std::vector<attribute*>& out) override
    {
        switch (code) {
        case 0: {
            std::vector<MpvIds> converted;
            m_converter.dbs2mpv(inputs::dbssIn(in, 0), converted);
            *out[0] = converted;
            return true;
        }
        case 1: {
            std::vector<DbsIds> converted;
            m_converter.mpv2dbs(inputs::mpvexsIn(in, 0), converted);
            *out[0] = converted;
            return true;
        }
        default:
            return false;
        }
    }

    // Every operation, exactly while the converter is initialised.
    bool isOperationAvailable(int, _posCursor*&) override { return m_converter.isInited(); }

    // Forwarded to the converter (the atlas whose identifier tables it opens).
    template <class... Args> void init(Args&&... args) { m_converter.init(std::forward<Args>(args)...); }
    void free() { m_converter.free(); }

    Converter& converter() { return m_converter; }

private:
    Converter m_converter;
};

} // namespace kanagom
