#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace hy {

// The settings store of "data/sys.ini" (and the other ini files the program keeps): read once into memory,
// section and key names matched without letter case, Booleans stored "1"/"0", every write rewrites the
// whole file atomically. A read never creates a key; defaults live at the call sites.
class IniStore {
public:
    IniStore() = default;
    explicit IniStore(QString path);

    void setPath(const QString &path);
    QString path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    bool contains(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Each write returns false when the file could not be rewritten (a full disk: the old file stays whole; the
    // memory copy keeps the value), or when a section, key or value holds a line break or NUL (refused, the
    // file untouched); lastError() says which.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool eraseSection(const QString &section);
    // Replaces a whole section's keys in one rewrite (grid layouts).
    bool replaceSection(const QString &section, const QVector<QPair<QString, QString>> &entries);

    QString lastError() const { return m_lastError; }
    // No CR, LF or NUL: the only texts a setting can hold.
    static bool isSingleLine(const QString &text);

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QVector<Entry> entries;
    };

    void load() const;
    bool save() const;
    const Section *findSection(const QString &name) const;
    Section &sectionFor(const QString &name);

    QString m_path;
    mutable bool m_loaded = false;
    mutable QVector<Section> m_sections;
    mutable QString m_lastError;
};

// Integer text as the settings store reads it: decimal, or hexadecimal after "0x" or "$".
std::optional<int> parseIniInteger(const QString &text);

} // namespace hy
