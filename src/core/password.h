#pragma once

#include <QString>

namespace hy {

// Salted one-way password hashes (Argon2id strings). Operator passwords are hashed upper-cased so letter
// case does not matter; member passwords exactly as typed.
class PasswordHasher {
public:
    enum class Cost { Minimum, Interactive, Moderate };

    static void setCost(Cost cost);
    static Cost costFromSetting(const QString &text);

    static QString hash(const QString &password);
    static bool isHash(const QString &stored);
    // A stored value that is not a hash (older data) is compared in plain form; *needsRehash tells the
    // caller to replace it by its hash. caseInsensitivePlain compares a plain value without letter case.
    static bool verify(const QString &stored, const QString &typed, bool caseInsensitivePlain, bool *needsRehash);

    static QString operatorForm(const QString &password); // ASCII letters upper-cased
};

} // namespace hy
