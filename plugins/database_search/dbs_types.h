#pragma once

// The spellings that the circuit document uses in the signatures of this plug-in's signals and
// slots ("isInArea(uint,vector<MpvIds>,vector<bool>&)", "getCategories(std::map<std::wstring,
// TDBCategory>&)"): circuits connect by text, so the declarations must read exactly so.

#include "common/tm_point.h"
#include "kanagom/map_values.h"
#include "tie_deps/dbs_config.h"

#include <map>
#include <string>
#include <vector>

using std::vector;
using TDBCategory = tie_deps::TDBCategory;

// Marks the class interface that the panels and result tabs of the plug-in use.
#define DBS_EXPORT __attribute__((visibility("default")))
