#pragma once

// The one table of attribute types, private to the user-object model: for every type tag, the C++
// type an attribute keeps under it, how the user object's variable-argument constructor passes
// such a value, and how a profile's default text gives one.
//
// X(tag, stored type, passed, from text)
//   passed:    int, unsigned, double (the promoted argument, converted to the stored type),
//              text (a const char*), pointer (a const pointer to the stored type),
//              special (read by hand), none (cannot be passed: the constructor refuses the tag)
//   from text: number (the text read as the stored type), special (read by hand), none (the
//              attribute starts empty of that type)
//
// Wide text appears twice (atWstring and atFilePath); the first row is the tag under which a
// stored std::wstring is written unless told otherwise.

#include "common/tm_point.h"
#include "kanagom/at_type_tag.h"

#include <string>
#include <variant>
#include <vector>

#define KANAGOM_ATTRIBUTE_TYPES(X)                                                                                     \
    X(atNull, std::monostate, none, none)                                                                              \
    X(atUint, unsigned, unsigned, number)                                                                              \
    X(atInt, int, int, number)                                                                                         \
    X(atUshort, unsigned short, int, number)                                                                           \
    X(atShort, short, int, number)                                                                                     \
    X(atBool, bool, int, number)                                                                                       \
    X(atDouble, double, double, number)                                                                                \
    X(atEnum, attribute::EnumValue, special, special)                                                                  \
    X(atString, std::string, text, special)                                                                            \
    X(atWstring, std::wstring, special, special)                                                                       \
    X(atFilePath, std::wstring, special, special)                                                                      \
    X(atCoord, TmPoint<int>, special, none)                                                                            \
    X(atObject, usrObject, none, none)                                                                                 \
    X(atUintArray, std::vector<unsigned>, pointer, none)                                                               \
    X(atIntArray, std::vector<int>, pointer, none)                                                                     \
    X(atUshortArray, std::vector<unsigned short>, pointer, none)                                                       \
    X(atShortArray, std::vector<short>, pointer, none)                                                                 \
    X(atBoolArray, std::vector<bool>, pointer, none)                                                                   \
    X(atDoubleArray, std::vector<double>, pointer, none)                                                               \
    X(atStringArray, std::vector<std::string>, pointer, none)                                                          \
    X(atWstringArray, std::vector<std::wstring>, pointer, none)                                                        \
    X(atCoordArray, std::vector<TmPoint<int>>, pointer, none)                                                          \
    X(atObjectArray, std::vector<usrObject>, none, none)                                                               \
    X(atMpvIds, MpvIds, none, none)                                                                                    \
    X(atRtgIds, RtgIds, none, none)                                                                                    \
    X(atDbsIds, DbsIds, pointer, none)                                                                                 \
    X(atMpvIdsEx, MpvIdsEx, none, none)                                                                                \
    X(atMpvIdsArray, std::vector<MpvIds>, pointer, none)                                                               \
    X(atRtgIdsArray, std::vector<RtgIds>, none, none)                                                                  \
    X(atDbsIdsArray, std::vector<DbsIds>, none, none)                                                                  \
    X(atMpvIdsExArray, std::vector<MpvIdsEx>, none, none)
