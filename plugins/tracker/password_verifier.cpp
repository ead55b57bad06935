/*
 * Turns a password into a PBKDF2 key and later checks a password against it. make writes scheme,
 * iteration count, salt and key into one string; matches derives the key again with the count and
 * salt found there. kIterations can therefore change without invalidating stored strings.
 */
#include "plugins/tracker/password_verifier.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace tracker {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
// The length is not stored: after a change, matches refuses the strings made before.
constexpr int kKeyBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

} // namespace

QString PasswordVerifier::make(const QString& password)
{
    if (password.isEmpty())
        return QString();
    QByteArray salt(kSaltBytes, '\0');
    // Fills the salt as four 32-bit words, so kSaltBytes must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return QStringList{kScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, kIterations).toBase64())}
        .join(QLatin1Char(':'));
}

bool PasswordVerifier::isVerifier(const QString& stored)
{
    return stored.startsWith(kScheme + QLatin1Char(':'));
}

bool PasswordVerifier::matches(const QString& password, const QString& verifier)
{
    // Base 64 contains no colon, so a well-formed string splits into exactly four parts.
    const QStringList parts = verifier.split(QLatin1Char(':'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = derive(password, salt, iterations);
    // Compared in full whatever differs first.
    if (actual.size() != expected.size())
        return false;
    // Gathers the differing bits of all bytes; a single one leaves it nonzero.
    char difference = 0;
    for (int i = 0; i < actual.size(); ++i)
        difference = static_cast<char>(difference | (actual[i] ^ expected[i]));
    return difference == 0;
}

} // namespace tracker
