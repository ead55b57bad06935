#pragma once

// Column types and column descriptions shared by the lookup-table files and their payload
// parsers.


#include <cstdint>
#include <string>

namespace tie_engine {

// One byte in a file. Values outside the list (5 is reserved) are kept as read: such a key
// column has width 0 and no parser accepts such a data column.
enum tthColType : std::uint8_t {
    tth_char = 1,
    tth_uchar = 2,
    tth_short = 3,
    tth_ushort = 4,
    tth_3uchar = 6,
    tth_int = 7,
    tth_uint = 8,
    tth_ascii = 9,
    tth_wstring = 10,
};

class Tth {
public:
    struct Info {
        std::string name;
        tthColType type = tthColType(0);
        bool key = false;
    };
    // A key column with the bit position of its part in the packed key.
    struct InfoShift : Info {
        std::uint8_t shift = 0;
    };

    // The bytes a key part of this type takes (1, 1, 2, 2, 0, 3, 4, 4 for the types 1 to 8, else
    // 0); an integer value takes as many in a payload.
    static unsigned keySize(tthColType type);
};

} // namespace tie_engine
