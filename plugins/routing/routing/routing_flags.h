#pragma once

// The flag word of a routing edge as the graph files store it, and the names of its bits. The
// same class carries a mask of prohibited bits: a search leaves out every edge whose flag word
// shares a set bit with the mask.

#include <cstdint>

namespace routing {

class RoutingFlags {
public:
    enum FunctionalRoadClass {
        frcMotorway = 0,
        frcMajorRoad = 1,
        frcOtherMajorRoad = 2,
        frcSecondaryRoad = 3,
        frcLocalConnectingRoad = 4,
        frcLocalRoadHighImportance = 5,
        frcLocalRoad = 6,
        frcLocalRoadMinorImportance = 7,
        frcBoatFerry = 8,
        frcTrainFerry = 9,
        frcOtherRoad = 10,
    };

    // Direction codes (bits 16-17).
    enum DirectionCode : unsigned {
        dcForward = 0,  // drivable from the first node to the last only
        dcBackward = 1, // drivable from the last node to the first only
        dcBoth = 2,
        dcClosed = 3,
    };

    enum Bit : std::uint32_t {
        bitCongestionCharge = 1u << 0,
        bitTruckRecord = 1u << 7,
        bitUrban = 1u << 15,
        bitSliproad = 1u << 18,
        bitRoundabout = 1u << 19,
        bitRestricted = 1u << 20,
        bitToll = 1u << 22,
        bitCharged = 1u << 23,
        bitRestricted2 = 1u << 24,
        bitMapBorder = 1u << 25,
        bitTransit = 1u << 26,
        bitTruckNoForward = 1u << 27,
        bitTruckNoBackward = 1u << 28,
        bitTurnRestrictions = 1u << 31,
    };

    static constexpr unsigned kSpeedIndexShift = 8;
    static constexpr unsigned kDirectionShift = 16;
    static constexpr std::uint32_t kDirectionMask = 3u << kDirectionShift;

    RoutingFlags() = default;
    explicit RoutingFlags(std::uint32_t word) : m_word(word) {}

    std::uint32_t value() const { return m_word; }
    void setValue(std::uint32_t word) { m_word = word; }
    bool has(std::uint32_t bits) const { return (m_word & bits) != 0; }

    // Bits 8-15: speed category (0-2), road class (3-6), urban (7).
    unsigned speedIndex() const { return (m_word >> kSpeedIndexShift) & 0xFF; }
    unsigned speedCategory() const { return speedIndex() & 7; }
    unsigned roadClass() const { return (speedIndex() >> 3) & 15; }
    bool urban() const { return has(bitUrban); }

    unsigned directionCode() const { return (m_word & kDirectionMask) >> kDirectionShift; }
    void setDirectionCode(unsigned code) { m_word = (m_word & ~kDirectionMask) | ((code & 3) << kDirectionShift); }
    // Whether the direction code lets the edge be driven that way (true: from its last node).
    bool drivable(bool direction) const
    {
        const unsigned code = directionCode();
        return code == dcBoth || code == (direction ? dcBackward : dcForward);
    }
    bool restricted() const { return has(bitRestricted | bitRestricted2); }

    static std::uint32_t speedIndexOf(unsigned roadClass, unsigned speedCategory, bool urban)
    {
        return (urban ? 0x80u : 0u) | ((roadClass & 15) << 3) | (speedCategory & 7);
    }

    bool operator==(const RoutingFlags& other) const = default;

private:
    std::uint32_t m_word = 0;
};

} // namespace routing
