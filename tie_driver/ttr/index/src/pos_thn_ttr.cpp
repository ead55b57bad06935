/*
 * Looks up a key in a hash index with 32-bit entries. The constructor passes the key to readKey,
 * which has readSlot put the entries found into the record list kept by SlotPosition.
 */
#include "tie_driver/ttr/index/pos_thn_ttr.h"

#include "tie_driver/ttr/index/src/thn_slot_reader.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttr\\index\\src\\pos_thn_ttr";

// The texts are assigned by place, so reordering them would make one failure report another's
// message.
constexpr detail::SlotTexts kTexts = {
    "posThnTtr::posThnTtr cannot open index file '%ls'",
    "posThnTtr::posThnTtr cannot seek a value from index file '%ls'",
    "posThnTtr::posThnTtr cannot read a value from index file '%ls'",
    "posThtTtr::posThtTtr cannot seek a value from index file '%ls'",
    "posThtTtr::posThtTtr cannot read a value from index file",
};

} // namespace

posThnTtr::posThnTtr(const indexThnTtr& index, std::uint64_t key) : SlotPosition(index)
{
    readKey(key);
}

posThnTtr::~posThnTtr() = default;

void posThnTtr::readKey(std::uint64_t key)
{
    detail::readSlot<std::uint32_t>(kUnit, index(), key, kTexts, false, records());
}

} // namespace tie_engine
