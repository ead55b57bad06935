#pragma once

// The fixed folding tables of the narrow code pages. A narrow-string column names its code page
// in its coding; the collation folds its bytes through the set that name selects.
//
//   set  code page     names
//    0   ISO-8859-1    iso_latin1, ISO_LATIN1, iso-8859-1, ISO-8859-1 (and every unknown name)
//    1   ISO-8859-2    iso_latin2, ISO_LATIN2, iso-8859-2, ISO-8859-2
//    2   Windows-1250  CP1250, cp1250
//    3   ISO-8859-7    4  ISO-8859-5    5  ISO-8859-9    6  ISO-8859-4    7  ISO-8859-6
//    8   ISO-8859-13   9  ISO-8859-11  10  ISO-8859-3    (each as iso-8859-n and ISO-8859-n)
//
// The sets are constant data, built at compile time and shared by every database object.

#include "common/rovenna_export.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tie {

// Two 256-byte tables indexed by the narrow byte: the first key byte, and the second key byte or
// 0 for none.
struct _tagCodepageSet {
    const std::uint8_t* first;
    const std::uint8_t* second;
};

inline constexpr std::size_t kCodepageSetCount = 11;

// The set of an index; an index beyond the last set gives set 0.
ROVENNA_EXPORT const _tagCodepageSet* codepageSet(std::size_t index);
// The index of the first set whose name equals name exactly; 0 for any other name.
ROVENNA_EXPORT std::size_t codepageIndex(std::string_view name);

} // namespace tie
