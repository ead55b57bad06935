#pragma once

// The "vehicle" elements of the vehicles document by the text of their id, found in one walk when
// a save begins. Each vehicle looked its element up over the whole document, which made a save
// quadratic in the fleet (seconds for 500 vehicles). A vehicle still goes into the first element
// with an id of its own, or into one added at the end of the root: a save writes no id other than
// the one an element was found by, so the ids found at the start hold through the save.

#include "beacon/rwb_operator.h"

#include <string>
#include <unordered_map>

namespace vehicles {

class VehicleElements {
public:
    explicit VehicleElements(beacon::Doc* doc);

    // The element of the id; one is added to the root when there is none.
    beacon::RWBOperator element(const std::wstring& id);

private:
    beacon::Doc* m_doc;
    std::unordered_map<std::wstring, beacon::RWBOperator> m_elements;
};

} // namespace vehicles
