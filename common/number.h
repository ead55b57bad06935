#pragma once

// Conversions between numbers and wide (WNumber) or narrow (Number) texts. Numbers are read and
// written in the C locale whatever the environment's locale is, so files and documents never
// see a decimal comma. Nothing here throws; a text without a number gives 0 (or the base value,
// for toUnsignedInt).

#include "common/basis_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velm {

class BASIS_EXPORT WNumber {
public:
    enum WNumberBase { Decimal = 0, Hexadecimal = 1 };

    static int toInt(const std::wstring& text);
    static long toLong(const std::wstring& text);
    static short toShort(const std::wstring& text);
    static char toChar(const std::wstring& text);
    static unsigned long toUnsignedLong(const std::wstring& text);
    static unsigned short toUnsignedShort(const std::wstring& text);
    static unsigned char toUnsignedChar(const std::wstring& text);
    static unsigned toUnsignedInt(const std::wstring& text, WNumberBase base = Decimal);
    static std::int64_t toSbig(const std::wstring& text);
    static std::uint64_t toUbig(const std::wstring& text);
    static float toFloat(const std::wstring& text);
    static double toDouble(const std::wstring& text);
    static bool toBool(const std::wstring& text);

    static const wchar_t* toCWstring(bool value);
    static std::wstring toWstring(short value);
    static std::wstring toWstring(unsigned short value);
    static std::wstring toWstring(int value);
    static std::wstring toWstring(unsigned value, WNumberBase base = Decimal);
    static std::wstring toWstring(long value);
    static std::wstring toWstring(unsigned long value);
    static std::wstring toWstring(long long value);
    static std::wstring toWstring(unsigned long long value);
    static std::wstring toWstring(float value, int decimals);
    static std::wstring toWstring(double value, int decimals);
};

class BASIS_EXPORT Number {
public:
    enum NumberBase { Decimal = 0, Hexadecimal = 1 };

    static int toInt(const std::string& text);
    static short toShort(const std::string& text);
    static char toChar(const std::string& text);
    static unsigned toUnsignedInt(const std::string& text, NumberBase base = Decimal);
    static double toDouble(const std::string& text);
    static std::uint64_t toUbig(const std::string& text);
    static std::vector<unsigned> toUnsignedIntArray(const std::vector<std::string>& texts);

    static std::string toString(unsigned char value);
    static std::string toString(unsigned short value);
    static std::string toString(int value);
    static std::string toString(unsigned value, NumberBase base = Decimal);
};

} // namespace velm
