/*
 * Keeps an ini-style settings file in memory as an ordered list of sections, each an ordered list
 * of key/value entries. The file is loaded lazily on the first read or write, and the whole file
 * is rewritten on every change. Reads reach the data through findSection, which triggers load;
 * writes call load, then sectionFor, then save. save writes every section as UTF-8 with CRLF line
 * endings and replaces the file atomically. Section and key names are matched without letter case.
 * Any setting text holding CR, LF or NUL is refused before memory or the file changes.
 */
#include "core/inistore.h"

#include <QFile>
#include "platform/savefile.h"

#include <QStringDecoder>

#include <optional>

namespace hy {

IniStore::IniStore(QString path) : m_path(std::move(path)) {}

void IniStore::setPath(const QString &path)
{
    m_path = path;
    // Clearing m_loaded makes the next access read the new path rather than keep the old file's
    // settings.
    m_loaded = false;
    m_sections.clear();
}

void IniStore::load() const
{
    if (m_loaded)
        return;
    // Marked loaded before opening, so a missing or unreadable file gives an empty store that is
    // not retried on every read; a later write then creates the file from scratch.
    m_loaded = true;
    m_sections.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    // Decodes the whole file in one call; hasError then tells whether the bytes were valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        // A file written by an older Windows version is in GBK; read it once, it is rewritten as UTF-8.
        QStringDecoder gbk("GBK");
        // If no GBK codec is available, the UTF-8 decoding, with its replacement characters, is
        // kept.
        if (gbk.isValid())
            text = gbk(bytes);
    }
    // Without this, a byte-order mark would become part of the first section or key name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Section *current = nullptr;
    // Splits on LF alone; trimmed() then strips the CR left by CRLF lines.
    const auto lines = text.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // load is const but fills the mutable section list. sectionFor merges a repeated
            // header into the first section of that name, ignoring case.
            current = &const_cast<IniStore *>(this)->sectionFor(name);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 also drops lines starting with "=", whose key would be empty.
        if (eq <= 0 || !current)
            continue; // garbage lines and keys outside a section are ignored
        const QString key = line.left(eq).trimmed();
        // Blanks around "=" are no part of the value; blanks inside it are ("POS58 Printer").
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (Entry &e : current->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                replaced = true; // the first occurrence wins, as the platform's ini reader does
                break;
            }
        }
        if (!replaced)
            current->entries.push_back({key, value});
    }
}

bool IniStore::save() const
{
    QString text;
    for (const Section &s : m_sections) {
        // Only sections and entries are written back, so comment lines and ignored lines of the
        // read file vanish at the first save.
        text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Entry &e : s.entries)
            text += e.key + u'=' + e.value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    m_lastError.clear();
    // On failure the memory copy keeps the change, so later reads return it although the file does
    // not hold it.
    if (!saveFileAtomically(m_path, text.toUtf8(), &m_lastError)) {
        qWarning("IniStore: %s not saved: %s", qPrintable(m_path), qPrintable(m_lastError));
        return false;
    }
    return true;
}

bool IniStore::isSingleLine(const QString &text) { return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0)); }

const IniStore::Section *IniStore::findSection(const QString &name) const
{
    load();
    for (const Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniStore::Section &IniStore::sectionFor(const QString &name)
{
    for (Section &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    m_sections.push_back({name, {}});
    return m_sections.back();
}

bool IniStore::contains(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return false;
    for (const Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString IniStore::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = findSection(section);
    if (!s)
        return def;
    for (const Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.value;
    return def;
}

// The sign is taken before the base prefix. For example, "-0x1F" becomes "1F" in base 16, which is
// 31, returned as -31. Text such as "+5", "abc" or an overflowing number leaves ok false and gives
// nullopt.
std::optional<int> parseIniInteger(const QString &text)
{
    QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    bool negative = false;
    if (t.startsWith(u'-')) {
        negative = true;
        t = t.mid(1);
    }
    if (t.startsWith(u"0x", Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else if (t.startsWith(u'$'))
        value = t.mid(1).toInt(&ok, 16);
    else if (!t.isEmpty() && t.front().isDigit())
        value = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return negative ? -value : value;
}

int IniStore::readInteger(const QString &section, const QString &key, int def) const
{
    // An absent key gives def here. A present but unparsable value also gives def, through
    // value_or.
    if (!contains(section, key))
        return def;
    return parseIniInteger(readString(section, key)).value_or(def);
}

// Any nonzero integer reads as true: "2" and "0x10" are true, and "yes" falls back to def.
bool IniStore::readBool(const QString &section, const QString &key, bool def) const { return readInteger(section, key, def ? 1 : 0) != 0; }

QStringList IniStore::sections() const
{
    load();
    QStringList names;
    for (const Section &s : m_sections)
        names << s.name;
    return names;
}

QStringList IniStore::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            names << e.key;
    return names;
}

bool IniStore::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break in a value would start a new key or section of the file (a pasted text moving the
    // database's location): refused, the file untouched.
    if (!isSingleLine(section) || !isSingleLine(key) || !isSingleLine(value)) {
        m_lastError = QStringLiteral("a line break in a setting");
        return false;
    }
    // load must come first. Without it, sectionFor would fill an unloaded store, save would
    // overwrite the file with this one key, and the next read would reload and clear it.
    load();
    Section &s = sectionFor(section);
    bool found = false;
    for (Entry &e : s.entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            found = true;
            break;
        }
    }
    if (!found)
        s.entries.push_back({key, value});
    return save();
}

bool IniStore::writeInteger(const QString &section, const QString &key, int value) { return writeString(section, key, QString::number(value)); }

bool IniStore::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniStore::eraseSection(const QString &section)
{
    load();
    // Even when no section matches, the file is rewritten, and save's result is returned.
    m_sections.removeIf([&](const Section &s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
    return save();
}

bool IniStore::replaceSection(const QString &section, const QVector<QPair<QString, QString>> &entries)
{
    bool single = isSingleLine(section);
    for (const auto &[k, v] : entries)
        single = single && isSingleLine(k) && isSingleLine(v);
    if (!single) {
        m_lastError = QStringLiteral("a line break in a setting");
        return false;
    }
    load();
    Section &s = sectionFor(section);
    // Keys missing from entries are dropped. Duplicates in entries are stored as given, and
    // readString returns the first of them.
    s.entries.clear();
    for (const auto &[k, v] : entries)
        s.entries.push_back({k, v});
    return save();
}

} // namespace hy
