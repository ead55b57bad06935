#include "device/a_tcp_ip_device.h"

#include <array>

namespace device {

namespace {

// Servers that check passwords hold the same table.
constexpr std::array<unsigned char, 9> kScrambleTable = {0x5A, 0xC3, 0x17, 0x8E, 0x61, 0xF4, 0x2B, 0x9D, 0x36};

// The same combination serves both directions.
template <class Out, class In>
Out combineWithTable(const In& input)
{
    Out output(input.size(), 0);
    for (std::size_t i = 0; i < input.size(); ++i)
        output[i] = static_cast<typename Out::value_type>(static_cast<unsigned char>(input[i]) ^
                                                          kScrambleTable[i % kScrambleTable.size()]);
    return output;
}

} // namespace

std::vector<unsigned char> ATcpIpDevice::scramble(const std::string& text)
{
    return combineWithTable<std::vector<unsigned char>>(text);
}

std::string ATcpIpDevice::unscramble(const std::vector<unsigned char>& bytes)
{
    return combineWithTable<std::string>(bytes);
}

} // namespace device
