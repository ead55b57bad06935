#pragma once

// The comparisons a query evaluates record by record. Each reads both values with one accessor
// of tie::atom, whatever their tags: the builder of a tree picks the family that matches the
// column's type. Left is the value under test, right the value or pattern it is compared with.
//
//   Int       getInt()        signed order
//   LongLong  getLongLong()   signed order
//   Double    getDouble()     IEEE order: every test with a NaN is false except not-equal
//   String    getString()     bytes as unsigned values, a proper prefix first
//   Wstring   getWstring()    16-bit units as unsigned values (the stored UTF-16 order, also for
//                             characters beyond U+FFFF), a proper prefix first
//
// The like functions have no wildcard characters and are case-sensitive: begin-like is "starts
// with", middle-like "contains"; an empty pattern matches everything.

#include "common/rovenna_export.h"
#include "tie_base/atom.h"

#include <string>

namespace tie_engine {

#define TIE_ORDER_COMPARISONS(Family)                                                          \
    ROVENNA_EXPORT bool fncmpEqual##Family(const tie::atom& left, const tie::atom& right);        \
    ROVENNA_EXPORT bool fncmpNotEqual##Family(const tie::atom& left, const tie::atom& right);     \
    ROVENNA_EXPORT bool fncmpLesser##Family(const tie::atom& left, const tie::atom& right);       \
    ROVENNA_EXPORT bool fncmpGreather##Family(const tie::atom& left, const tie::atom& right);     \
    ROVENNA_EXPORT bool fncmpLesserEqual##Family(const tie::atom& left, const tie::atom& right);  \
    ROVENNA_EXPORT bool fncmpGreatherEqual##Family(const tie::atom& left, const tie::atom& right);

TIE_ORDER_COMPARISONS(Int)
TIE_ORDER_COMPARISONS(LongLong)
TIE_ORDER_COMPARISONS(Double)
TIE_ORDER_COMPARISONS(String)
TIE_ORDER_COMPARISONS(Wstring)

#undef TIE_ORDER_COMPARISONS

ROVENNA_EXPORT bool fncmpBeginLikeString(const tie::atom& left, const tie::atom& right);
ROVENNA_EXPORT bool fncmpBeginNotLikeString(const tie::atom& left, const tie::atom& right);
ROVENNA_EXPORT bool fncmpMiddleLikeString(const tie::atom& left, const tie::atom& right);
ROVENNA_EXPORT bool fncmpMiddleNotLikeString(const tie::atom& left, const tie::atom& right);
ROVENNA_EXPORT bool fncmpBeginLikeWstring(const tie::atom& left, const tie::atom& right);
ROVENNA_EXPORT bool fncmpBeginNotLikeWstring(const tie::atom& left, const tie::atom& right);
ROVENNA_EXPORT bool fncmpMiddleLikeWstring(const tie::atom& left, const tie::atom& right);
ROVENNA_EXPORT bool fncmpMiddleNotLikeWstring(const tie::atom& left, const tie::atom& right);

// The order of the wide comparisons on two strings (negative, zero, positive): the stored UTF-16
// units as unsigned values, a proper prefix first. Equality is that of the strings themselves.
ROVENNA_EXPORT int fncmpWstringOrder(const std::wstring& left, const std::wstring& right);

// The wide like tests on two strings: text first, pattern second.
ROVENNA_EXPORT bool fncmpBeginLikeWstringCore(const std::wstring& text, const std::wstring& pattern);
ROVENNA_EXPORT bool fncmpMiddleLikeWstringCore(const std::wstring& text, const std::wstring& pattern);

} // namespace tie_engine
