#pragma once

// The three kinds of lookup-table files: integer, ASCII and compressed wide-string values.

#include "tie_driver/tth/tth_parser_int.h"
#include "tie_driver/tth/tth_parser_string.h"
#include "tie_driver/tth/tth_parser_wstring_compress.h"

#define TIE_TTH_INSTANTIATE(Template)                             \
    template class Template<unsigned int, TthParserInt>;          \
    template class Template<std::string, TthParserString>;        \
    template class Template<std::wstring, TthParserWstringCompress>

#define TIE_TTH_UNIT(name) "..\\..\\tie_driver\\tth\\src\\" name
