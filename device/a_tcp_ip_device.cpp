/*
 * Scrambles and unscrambles passwords with one shared routine, which works on its own copy of the
 * current table. The table is shared by the whole process and guarded by a mutex, so text comes
 * back intact only if the table has not been changed in between.
 */
#include "device/a_tcp_ip_device.h"

#include "common/mutex.h"

#include <array>

namespace device {

namespace {

// Servers that check passwords hold the same table; the default is the one they have always had.
constexpr std::array<unsigned char, 9> kDefaultScrambleTable = {0x5A, 0xC3, 0x17, 0x8E, 0x61, 0xF4, 0x2B, 0x9D, 0x36};

// A local static is constructed on first use, so the lock is ready even for calls made during
// static initialisation.
synchronisation::Mutex& keyMutex()
{
    static synchronisation::Mutex mutex;
    return mutex;
}

std::vector<unsigned char>& key()
{
    static std::vector<unsigned char> table(kDefaultScrambleTable.begin(), kDefaultScrambleTable.end());
    return table;
}

// The same combination serves both directions.
template <class Out, class In> Out combineWithTable(const In& input)
{
    // Copied once, so a setScrambleKey on another thread cannot mix two tables within one text.
    // The copy is never empty, which keeps the modulo below valid.
    const std::vector<unsigned char> table = ATcpIpDevice::scrambleKey();
    Out output(input.size(), 0);
    for (std::size_t i = 0; i < input.size(); ++i)
        output[i] =
            static_cast<typename Out::value_type>(static_cast<unsigned char>(input[i]) ^ table[i % table.size()]);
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

bool ATcpIpDevice::setScrambleKey(const std::vector<unsigned char>& table)
{
    if (table.empty())
        return false;
    synchronisation::MutexLocker locker(keyMutex());
    key() = table;
    return true;
}

std::vector<unsigned char> ATcpIpDevice::scrambleKey()
{
    synchronisation::MutexLocker locker(keyMutex());
    return key();
}

} // namespace device
