#pragma once

// A read-write cursor: it reads as beacon::ROperator and writes typed values as the text of nodes
// that exist already. Numbers are written in decimal without separators, floating-point numbers
// with exactly the given number of decimals.

#include "beacon/r_operator.h"
#include "common/rovenna_export.h"

namespace beacon {

class ROVENNA_EXPORT RWOperator : public ROperator {
public:
    using ROperator::ROperator;

    // The text of the first node the path selects becomes the value. False when the cursor
    // stands on no node or the path selects nothing; nothing changes then.
    virtual bool write(const wchar_t* path, unsigned long long value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, long long value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, const std::wstring& value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, double value, const std::nothrow_t&, int precision);
    virtual bool write(const wchar_t* path, float value, const std::nothrow_t&, int precision);
    virtual bool write(const wchar_t* path, unsigned long value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, long value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, unsigned int value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, int value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, unsigned short value, const std::nothrow_t&);
    virtual bool write(const wchar_t* path, short value, const std::nothrow_t&);

    // The same, but "Not initialized." when the cursor stands on no node and "Path '<path>' not
    // found." when the path selects nothing; true otherwise.
    virtual bool write(const wchar_t* path, unsigned long long value);
    virtual bool write(const wchar_t* path, long long value);
    virtual bool write(const wchar_t* path, const std::wstring& value);
    virtual bool write(const wchar_t* path, double value, int precision);
    virtual bool write(const wchar_t* path, float value, int precision);
    virtual bool write(const wchar_t* path, unsigned long value);
    virtual bool write(const wchar_t* path, long value);
    virtual bool write(const wchar_t* path, unsigned int value);
    virtual bool write(const wchar_t* path, int value);
    virtual bool write(const wchar_t* path, unsigned short value);
    virtual bool write(const wchar_t* path, short value);

protected:
    // Every write ends here, its value as text; throwing chooses between the two forms above.
    virtual bool writeText(const wchar_t* path, const std::wstring& text, bool throwing);
};

} // namespace beacon
