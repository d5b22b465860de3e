#include "core/pinyin.h"

#include <QChar>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hy {

namespace {

using Text = std::u32string;
using View = std::u32string_view;

// Entries (a phrase or surname and the initials of its characters, one each) as views into one decoded text,
// built in place and never moved, so the views stay valid.
struct Readings {
    explicit Readings(const QString &path);
    Readings(const Readings &) = delete;
    Readings &operator=(const Readings &) = delete;

    Text storage;
    std::unordered_map<View, View> entries;
    std::unordered_map<char32_t, int> longestFrom; // longest entry that starts with a character
};

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("pinyin: cannot read %s", qPrintable(path));
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

// Lines "key<TAB>letters" ("长城\tcc") or "key syllables" ("尉迟 yu chi", each syllable giving its first letter);
// '#' starts a comment line.
Readings::Readings(const QString &path) : storage(readResource(path).toStdU32String())
{
    const View all(storage);
    entries.reserve(std::count(all.begin(), all.end(), U'\n') + 1);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find(U'\n', pos);
        if (end == View::npos)
            end = all.size();
        View line = all.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == U'\r' || line.back() == U' '))
            line.remove_suffix(1);
        if (line.empty() || line.front() == U'#')
            continue;
        const size_t sep = line.find_first_of(U"\t ");
        if (sep == View::npos || sep == 0)
            continue;
        const View key = line.substr(0, sep);
        View letters = line.substr(sep + 1);
        if (line[sep] == U' ') {
            // Syllables: keep their first letters, written over the line itself (it is ours).
            char32_t *out = storage.data() + (letters.data() - storage.data());
            char32_t *const first = out;
            bool atStart = true;
            for (const char32_t c : letters) {
                if (c == U' ') {
                    atStart = true;
                } else if (atStart) {
                    *out++ = c;
                    atStart = false;
                }
            }
            letters = View(first, size_t(out - first));
        }
        if (key.size() != letters.size())
            continue;
        int &longest = longestFrom[key.front()];
        longest = std::max(longest, int(key.size()));
        entries.emplace(key, letters);
    }
}

struct Data {
    Readings phrases{QStringLiteral(":/pinyin/pinyin_phrases.txt")};
    Readings surnames{QStringLiteral(":/pinyin/pinyin_surnames.txt")};
};

const Data &data()
{
    static const Data d;
    return d;
}

// ICU's reading of single characters, one transliterator for the process, remembered per character. ICU's
// transliterators are not safe for concurrent use, hence the lock.
class IcuReader {
public:
    char32_t initialOf(char32_t c)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_cache.constFind(c);
        if (it != m_cache.constEnd())
            return *it;
        const char32_t letter = transliterate(c);
        m_cache.insert(c, letter);
        return letter;
    }

private:
    char32_t transliterate(char32_t c)
    {
        if (!m_tried) {
            m_tried = true;
            UErrorCode status = U_ZERO_ERROR;
            m_translit.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                qWarning("pinyin: ICU transliterator unavailable: %s", u_errorName(status));
                m_translit.reset();
            }
        }
        if (!m_translit)
            return 0;
        icu::UnicodeString s{static_cast<UChar32>(c)};
        m_translit->transliterate(s);
        for (int32_t i = 0; i < s.length(); ++i) {
            const char16_t ch = s.charAt(i);
            if (ch >= u'a' && ch <= u'z')
                return ch;
            if (ch >= u'A' && ch <= u'Z')
                return ch - u'A' + u'a';
        }
        return 0; // ICU left it as it was: no reading known
    }

    QMutex m_mutex;
    bool m_tried = false;
    std::unique_ptr<icu::Transliterator> m_translit;
    QHash<char32_t, char32_t> m_cache;
};

IcuReader &icu()
{
    static IcuReader reader;
    return reader;
}

bool isHan(char32_t c) { return QChar::script(c) == QChar::Script_Han; }

// Length of the longest entry of r that starts at text[i], 0 for none; letters receives its initials.
size_t longestMatch(const Readings &r, View text, size_t i, View *letters)
{
    const auto it = r.longestFrom.find(text[i]);
    if (it == r.longestFrom.end())
        return 0;
    for (size_t n = std::min(size_t(it->second), text.size() - i); n >= 1; --n) {
        const auto e = r.entries.find(text.substr(i, n));
        if (e != r.entries.end()) {
            *letters = e->second;
            return n;
        }
    }
    return 0;
}

void appendLetters(QString &out, View letters)
{
    for (const char32_t c : letters)
        out += QChar(char16_t(c));
}

// Letters and digits outside Chinese characters, lower-cased; full-width and other compatibility forms folded.
void appendOther(QString &out, char32_t c)
{
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += QChar(c);
        else if (c >= 'A' && c <= 'Z')
            out += QChar(c - 'A' + 'a');
        return;
    }
    const QString folded = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
    for (const char32_t f : folded.toStdU32String()) {
        if (isHan(f))
            continue;
        if (QChar::isLetter(f) || QChar::isDigit(f))
            out += QString::fromUcs4(&f, 1).toLower();
    }
}

} // namespace

QString PinyinInitials(const QString &text, PinyinKind kind)
{
    const Data &d = data();
    const Text t = text.toStdU32String();
    QString out;
    out.reserve(qsizetype(t.size()));
    size_t i = 0;
    View letters;
    if (kind == PinyinKind::Name) {
        while (i < t.size() && QChar::isSpace(t[i]))
            ++i;
        if (i < t.size()) {
            if (const size_t n = longestMatch(d.surnames, t, i, &letters)) {
                appendLetters(out, letters);
                i += n;
            }
        }
    }
    while (i < t.size()) {
        const char32_t c = t[i];
        if (!isHan(c)) {
            appendOther(out, c);
            ++i;
            continue;
        }
        if (const size_t n = longestMatch(d.phrases, t, i, &letters); n >= 2) {
            appendLetters(out, letters);
            i += n;
            continue;
        }
        if (const char32_t letter = icu().initialOf(c))
            out += QChar(char16_t(letter));
        ++i;
    }
    return out;
}

} // namespace hy
