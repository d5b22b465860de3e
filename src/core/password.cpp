/*
 * Makes and checks Argon2id password strings through libsodium, which is loaded on first use
 * through LazyLibrary. sodium() binds three entry points once and records whether sodium_init
 * succeeded. hash throws PasswordHashError when that failed or when hashing itself fails, while
 * verify just returns false for a hash it cannot check. The cost chosen with setCost and the test
 * memory override live in file-level variables that limits reads at each hash, so they apply to
 * every hash made after they are set.
 */
#include "core/password.h"

#include "platform/lazylibrary.h"

#include <sodium.h>

#include <QByteArray>
#include <QDebug>

#include <stdexcept>

namespace hy {

namespace {
PasswordHasher::Cost g_cost = PasswordHasher::Cost::Interactive;
size_t g_memoryForTests = 0;

// The libsodium functions the hasher calls; the library opens at the first password set or checked, not with
// the program. Without it no password is stored (the save fails with a message) and no hash verifies.
struct Sodium {
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_pwhash_str_alg) hash = nullptr;
    decltype(&::crypto_pwhash_str_verify) verify = nullptr;
    bool ready = false;
};

const Sodium &sodium()
{
    // The lambda runs once, on the first call, and its result is kept for the program's run, so a
    // failed load is not retried.
    static const Sodium api = [] {
        Sodium s;
        LazyLibrary lib(HY_SODIUM_FILE);
        lib.bind(s.init, "sodium_init");
        lib.bind(s.hash, "crypto_pwhash_str_alg");
        lib.bind(s.verify, "crypto_pwhash_str_verify");
        // The && short-circuits, so init is called only when every bind succeeded; sodium_init
        // returns 0 or 1 on success and a negative value on failure.
        s.ready = lib.error().isEmpty() && s.init() >= 0;
        if (!s.ready)
            qWarning().noquote() << "password hashing unavailable:" << lib.error();
        return s;
    }();
    return api;
}

void limits(unsigned long long *ops, size_t *mem)
{
    switch (g_cost) {
    case PasswordHasher::Cost::Minimum:
        *ops = crypto_pwhash_OPSLIMIT_MIN;
        *mem = crypto_pwhash_MEMLIMIT_MIN;
        break;
    case PasswordHasher::Cost::Interactive:
        *ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        *mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
        break;
    case PasswordHasher::Cost::Moderate:
        *ops = crypto_pwhash_OPSLIMIT_MODERATE;
        *mem = crypto_pwhash_MEMLIMIT_MODERATE;
        break;
    }
    // A nonzero test value replaces only the memory limit; the operation count stays the cost's
    // own.
    if (g_memoryForTests != 0)
        *mem = g_memoryForTests;
}
} // namespace

void PasswordHasher::setCost(Cost cost) { g_cost = cost; }

void PasswordHasher::setMemoryLimitForTests(size_t bytes) { g_memoryForTests = bytes; }

PasswordHasher::Cost PasswordHasher::costFromSetting(const QString &text)
{
    // Trimmed and lower-cased, so " MIN " gives Minimum; any unknown or empty text gives
    // Interactive.
    const QString t = text.trimmed().toLower();
    if (t == u"minimum" || t == u"min")
        return Cost::Minimum;
    if (t == u"moderate")
        return Cost::Moderate;
    return Cost::Interactive;
}

QString PasswordHasher::operatorForm(const QString &password)
{
    QString s = password;
    // Only a to z are shifted by 32 to A to Z; other letters keep their case, so "pässwort"
    // becomes "PäSSWORT".
    for (QChar &c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

QString PasswordHasher::hash(const QString &password)
{
    const Sodium &na = sodium();
    if (!na.ready)
        throw PasswordHashError("密码加密组件不可用，密码没有保存");
    const QByteArray utf8 = password.toUtf8();
    // The encoded result, zero-terminated, fits in crypto_pwhash_STRBYTES and is ASCII, so it is
    // read back as Latin-1.
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops = 0;
    size_t mem = 0;
    limits(&ops, &mem);
    // Argon2id fails when its memory cannot be had; an empty result stored would mean "no password".
    if (na.hash(out, utf8.constData(), size_t(utf8.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw PasswordHashError("密码加密所需的内存不足，密码没有保存，请关闭其他程序后重试");
    return QString::fromLatin1(out);
}

// Only the prefix is checked; argon2id and older argon2i strings both count as hashes and go to
// libsodium's verify.
bool PasswordHasher::isHash(const QString &stored) { return stored.startsWith(u"$argon2id$") || stored.startsWith(u"$argon2i$"); }

bool PasswordHasher::verify(const QString &stored, const QString &typed, bool caseInsensitivePlain, bool *needsRehash)
{
    if (needsRehash)
        *needsRehash = false;
    if (isHash(stored)) {
        const Sodium &na = sodium();
        const QByteArray s = stored.toLatin1();
        const QByteArray t = typed.toUtf8();
        // When the library is not loaded, a stored hash fails to verify instead of throwing, and
        // needsRehash stays false.
        return na.ready && na.verify(s.constData(), t.constData(), size_t(t.size())) == 0;
    }
    // A plain match sets needsRehash so that the caller stores a hash in its place; a mismatch
    // leaves it false.
    const bool ok = caseInsensitivePlain ? stored.compare(typed, Qt::CaseInsensitive) == 0 : stored == typed;
    if (ok && needsRehash)
        *needsRehash = true;
    return ok;
}

} // namespace hy
