#pragma once

// The administrator password is only ever checked, never shown or sent, so the settings keep a
// salted, slow hash of it ("pbkdf2-sha256:<iterations>:<salt>:<key>", salt and key in base 64)
// rather than the password itself. Older settings hold the scrambled password; it is still read.

#include <QString>

namespace tracker {

class PasswordVerifier {
public:
    // A verifier of the password with a fresh salt; empty for an empty password.
    static QString make(const QString& password);
    static bool isVerifier(const QString& stored);
    static bool matches(const QString& password, const QString& verifier);
};

} // namespace tracker
