#pragma once

#include <QString>

#include <stdexcept>

namespace hy {

// A password that could not be hashed (the hashing library missing, or its memory not granted). Nothing may be
// stored for it: an empty stored value would read as "no password". what() is the operator's text.
class PasswordHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Salted one-way password hashes (Argon2id strings). Operator passwords are hashed upper-cased so letter
// case does not matter; member passwords exactly as typed.
class PasswordHasher {
public:
    enum class Cost { Minimum, Interactive, Moderate };

    static void setCost(Cost cost);
    // Tests only: the memory the next hashes ask for, in bytes, in place of the cost's own (0 = the cost's).
    static void setMemoryLimitForTests(size_t bytes);
    static Cost costFromSetting(const QString &text);

    // Throws PasswordHashError when no hash could be made; never returns an empty text.
    static QString hash(const QString &password);
    static bool isHash(const QString &stored);
    // A stored value that is not a hash (older data) is compared in plain form; *needsRehash tells the
    // caller to replace it by its hash. caseInsensitivePlain compares a plain value without letter case.
    static bool verify(const QString &stored, const QString &typed, bool caseInsensitivePlain, bool *needsRehash);

    static QString operatorForm(const QString &password); // ASCII letters upper-cased
};

} // namespace hy
