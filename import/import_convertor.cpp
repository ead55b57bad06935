/*
 * The base convertor prepares nothing and places no record: convert() refuses every text pair.
 */
#include "import/import_convertor.h"

namespace import {

ImportConvertor::~ImportConvertor() = default;

void ImportConvertor::reset()
{
    m_mode = 0;
}

bool ImportConvertor::convert(const std::wstring&, const std::wstring&, TmPoint<int>&)
{
    return false;
}

} // namespace import
