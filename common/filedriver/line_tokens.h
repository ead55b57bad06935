#pragma once

// Tokens of one line of text, as the text formats of the data import write them. Before a token,
// blanks, then one comma, semicolon or tab, then blanks again are skipped. A token in quotation
// marks runs to the closing mark (the marks are not part of it); any other token ends at one of
// "(),;", a blank, a tab or the line end. Numbers are read from the token's text in the C locale,
// as atoi and atof read them.
//
// Not a reader of comma-separated data: it drops empty fields and splits doubled quotation
// marks; such data goes through FileDriver::readCSVstringFromUTF8.
//
// Each helper takes the position in the line (a zero-terminated text) and returns the position
// after the token, or null at the line end, where nothing is stored.

#include "common/basis_export.h"

namespace filedriver {

// Copies at most capacity - 2 characters of the token, zero-terminated, unless out is null (the
// token is then skipped). An empty token gives null at the line end and the position otherwise;
// a capacity below 2 gives null.
BASIS_EXPORT const char* nextToken(const char* position, char* out, unsigned capacity);
// The first character of the token.
BASIS_EXPORT const char* nextChar(const char* position, char* out);
BASIS_EXPORT const char* nextInt(const char* position, int* out);
BASIS_EXPORT const char* nextUint(const char* position, unsigned* out);
BASIS_EXPORT const char* nextDouble(const char* position, double* out);
BASIS_EXPORT const char* nextFloat(const char* position, float* out);

} // namespace filedriver
