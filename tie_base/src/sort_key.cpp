#include "tie_base/collate.h"

namespace tie {

using SortKey = Collate::SortKey;

SortKey::SortKey() = default;
SortKey::SortKey(const SortKey& other) = default;
SortKey::SortKey(SortKey&& other) noexcept = default;
SortKey& SortKey::operator=(const SortKey& other) = default;
SortKey& SortKey::operator=(SortKey&& other) noexcept = default;
SortKey::~SortKey() = default;

// std::string compares through char_traits<char>, which orders bytes as unsigned values.
bool SortKey::operator==(const SortKey& other) const { return m_key == other.m_key; }
bool SortKey::operator!=(const SortKey& other) const { return m_key != other.m_key; }
bool SortKey::operator<(const SortKey& other) const { return m_key < other.m_key; }
bool SortKey::operator>(const SortKey& other) const { return m_key > other.m_key; }

const std::string& SortKey::dump() const { return m_key; }

std::size_t SortKey::selectorSize() const { return m_key.size(); }

std::uint8_t SortKey::getSelector(std::size_t position) const
{
    return position < m_key.size() ? static_cast<std::uint8_t>(m_key[position]) : 0;
}

std::uint8_t SortKey::getSelectorBeginLike(const SortKey& other) const { return getSelector(other.m_key.size()); }

void SortKey::appendToSelector(std::uint8_t byte) { m_key.push_back(static_cast<char>(byte)); }

bool SortKey::beginsWith(const SortKey& other) const
{
    return beginsWith(m_key, other.m_key);
}

bool SortKey::contains(const SortKey& other) const
{
    return contains(m_key, other.m_key);
}

bool SortKey::wordsBeginWith(const SortKey& other) const
{
    return wordsBeginWith(m_key, other.m_key);
}

bool SortKey::beginsWith(std::string_view key, std::string_view other)
{
    return key.starts_with(other);
}

bool SortKey::contains(std::string_view key, std::string_view other)
{
    if (other.empty())
        return true;
    if (other.size() > key.size())
        return false;
    // Keys are short: plain loops cost less than the library's search and compare calls.
    const std::size_t last = key.size() - other.size();
    for (std::size_t at = 0; at <= last; ++at) {
        std::size_t i = 0;
        while (i < other.size() && key[at + i] == other[i])
            ++i;
        if (i == other.size())
            return true;
    }
    return false;
}

bool SortKey::isWordStart(std::string_view key, std::size_t position)
{
    return position == 0 || key[position - 1] == ' ';
}

bool SortKey::wordsBeginWith(std::string_view key, std::string_view other)
{
    for (std::size_t at = key.find(other); at != std::string_view::npos; at = key.find(other, at + 1)) {
        if (isWordStart(key, at))
            return true;
    }
    return false;
}

std::vector<std::uint8_t> SortKey::getSelectorsWordsBegin(const SortKey& other) const
{
    std::vector<std::uint8_t> selectors;
    const std::string& wanted = other.m_key;
    if (m_key.size() < wanted.size())
        return selectors;
    for (std::size_t at = 0; at < m_key.size(); ++at) {
        if (!isWordStart(m_key, at))
            continue;
        if (wanted.empty()) {
            if (m_key[at] != ' ')
                selectors.push_back(static_cast<std::uint8_t>(m_key[at]));
            continue;
        }
        if (m_key[at] != wanted[0])
            continue;
        // No later word start has room for the wanted bytes either.
        if (m_key.size() - at < wanted.size())
            break;
        if (m_key.compare(at, wanted.size(), wanted) == 0 && at + wanted.size() < m_key.size())
            selectors.push_back(static_cast<std::uint8_t>(m_key[at + wanted.size()]));
    }
    return selectors;
}

} // namespace tie
