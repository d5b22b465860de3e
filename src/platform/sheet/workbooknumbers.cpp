/*
 * Copies a finished .xlsx to a new file, rewriting the number values of chosen columns to the
 * shortest decimal of their value rounded to four places. writeExactNumbers opens both archives
 * through the ZipApi table. Each worksheet entry gets a SheetSource, a libzip function source that
 * streams the sheet XML through rewriteCells and appendExact. Every other entry is copied still
 * compressed. Nothing is read or rewritten until zip.close(out), when libzip pulls each source
 * through OPEN, READ and CLOSE. That is why the input archive must stay open until the output is
 * closed.
 */
#include "platform/sheet/workbooknumbers.h"

#include "platform/sheet/zipapi.h"

#include <QByteArray>
#include <QFile>

#include <memory>
#include <string_view>

namespace hy {

namespace {

using std::string_view;

// A sheet's number text as the shortest decimal of its ten-thousandth; false (the text stays) for anything
// that is not a plain decimal within the money range (an exponent, a figure of twelve integer digits or more).
bool appendExact(string_view text, QByteArray &out)
{
    size_t i = 0;
    // Only an optional '-' followed by digits starts a figure; a '+', a blank or a leading '.'
    // leaves wholeDigits at 0 and is refused.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    qint64 whole = 0;
    int wholeDigits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++wholeDigits)
        whole = whole * 10 + (text[i] - '0');
    // Eleven integer digits at most keep whole * 10000 + fraction far inside qint64.
    if (wholeDigits == 0 || wholeDigits > 11)
        return false;
    qint64 fraction = 0; // ten-thousandths
    bool up = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        int digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // The first four decimals are kept and the fifth rounds, e.g. "12.34565" gives
            // fraction 3456 and up, so units 123457 and the text "12.3457"; later digits are
            // ignored.
            if (digits < 4)
                fraction = fraction * 10 + (text[i] - '0');
            else if (digits == 4)
                up = text[i] >= '5'; // the text lies within 0.000013 of the figure: the fifth digit decides
        }
        // Short fractions are padded: "12.5" gives fraction 5000.
        for (; digits < 4; ++digits)
            fraction *= 10;
    }
    // Any trailing text, such as an exponent "E-5", leaves the cell as written.
    if (i != text.size())
        return false;
    // Rounding can carry into the whole part: "0.99995" gives 9999 + 1 = 10000 units, written "1".
    qint64 units = whole * 10000 + fraction + (up ? 1 : 0);
    char buffer[32];
    char *end = buffer + sizeof buffer;
    char *p = end;
    qint64 frac = units % 10000;
    qint64 yuan = units / 10000;
    // Trailing zeros are dropped: frac 5000 leaves places 1 and frac 5, so ".5".
    if (frac != 0) {
        int places = 4;
        while (frac % 10 == 0)
            frac /= 10, --places;
        for (; places > 0; --places, frac /= 10)
            *--p = char('0' + frac % 10);
        *--p = '.';
    }
    do
        *--p = char('0' + yuan % 10);
    while ((yuan /= 10) != 0);
    // A figure that rounds to zero loses its sign: "-0.00001" is written "0".
    if (negative && units != 0)
        *--p = '-';
    out.append(p, end - p);
    return true;
}

// The column (0 = A) of a cell's start tag `<c r="AB12" ...`; -1 without a reference.
int columnOf(string_view head)
{
    // Example: r="AB12" gives A = 1, then 1 * 26 + 2 = 28, returned as column 27; lowercase
    // letters end the scan.
    const size_t r = head.find(" r=\"");
    if (r == string_view::npos)
        return -1;
    int column = 0;
    for (size_t i = r + 4; i < head.size() && head[i] >= 'A' && head[i] <= 'Z'; ++i)
        column = column * 26 + (head[i] - 'A' + 1);
    return column - 1;
}

// Copies sheet XML from `in` to `out`, the marked number cells rewritten; returns how much of `in` it used.
// A cell cut by the end of `in` stays for the next call, unless `last`.
size_t rewriteCells(string_view in, bool last, const QVector<bool> &exact, QByteArray &out)
{
    size_t pos = 0;
    const auto copy = [&](size_t from, size_t to) { out.append(in.data() + from, qsizetype(to - from)); };
    for (;;) {
        const size_t start = in.find("<c ", pos);
        if (start == string_view::npos) {
            // Up to two trailing bytes are held back because "<c " may be cut after "<" or "<c";
            // the caller keeps them in front of the next chunk.
            const size_t keep = last ? 0 : std::min<size_t>(2, in.size() - pos); // a "<c" cut in two
            copy(pos, in.size() - keep);
            return in.size() - keep;
        }
        copy(pos, start);
        const size_t close = in.find('>', start);
        const size_t end = close == string_view::npos ? close : in.find("</c>", close);
        // A self-closing cell has no value and is copied as it is.
        if (close != string_view::npos && in[close - 1] == '/') { // an empty cell
            copy(start, close + 1);
            pos = close + 1;
            continue;
        }
        if (end == string_view::npos) {
            // The cell is incomplete in this chunk, so everything from its start stays with the
            // caller for the next call.
            if (!last)
                return start;
            copy(start, in.size());
            return in.size();
        }
        const size_t cellEnd = end + 4;
        const string_view head = in.substr(start, close - start);
        const int column = columnOf(head);
        // A cell without a type attribute is a number; strings and formulas carry t="…".
        if (column >= 0 && column < exact.size() && exact[column] && head.find(" t=\"") == string_view::npos) {
            const size_t v = in.find("<v>", close);
            // The "<v>" must lie before this cell's "</c>" so the value found belongs to this
            // cell.
            const size_t ve = v < end ? in.find("</v>", v) : string_view::npos;
            if (ve < end) {
                // If appendExact refuses the text, the output is cut back to this mark and the
                // whole cell is copied unchanged.
                const qsizetype mark = out.size();
                copy(start, v + 3);
                if (appendExact(in.substr(v + 3, ve - v - 3), out)) {
                    copy(ve, cellEnd);
                    pos = cellEnd;
                    continue;
                }
                out.truncate(mark);
            }
        }
        copy(start, cellEnd);
        pos = cellEnd;
    }
}

// A sheet read from the finished workbook and rewritten as libzip asks for its bytes.
struct SheetSource {
    SheetSource(const ZipApi &api, zip_t *archive, zip_uint64_t entry, const QVector<bool> &columns)
        : zip(api), from(archive), index(entry), exact(columns)
    {}

    // carry holds input not yet consumed by rewriteCells; ready holds rewritten output, of which
    // the first readyAt bytes are already handed out.
    const ZipApi &zip;
    zip_t *from;
    zip_uint64_t index;
    const QVector<bool> &exact;
    // The input entry's time, reported on STAT so the rewritten sheet keeps its timestamp.
    time_t mtime = 0;
    zip_file_t *file = nullptr;
    std::string carry;
    QByteArray ready;
    qsizetype readyAt = 0;
    bool atEnd = false;
    zip_error_t error{};

    // Fills `ready` with at least `wanted` bytes, or everything that is left.
    bool fill(qsizetype wanted)
    {
        static constexpr qsizetype kChunk = 256 * 1024;
        while (ready.size() - readyAt < wanted && !atEnd) {
            // Dropping the bytes already handed out keeps ready from growing across the whole
            // sheet.
            if (readyAt > 0) {
                ready.remove(0, readyAt);
                readyAt = 0;
            }
            const size_t had = carry.size();
            carry.resize(had + kChunk);
            const zip_int64_t n = zip.fread(file, carry.data() + had, kChunk);
            if (n < 0) {
                zip.error_set(&error, ZIP_ER_READ, 0);
                return false;
            }
            carry.resize(had + size_t(n));
            // A read of 0 marks the end; that last rewriteCells call flushes whatever remains.
            atEnd = n == 0;
            const size_t used = rewriteCells(carry, atEnd, exact, ready);
            carry.erase(0, used);
        }
        return true;
    }

    zip_int64_t command(void *data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            file = zip.fopen_index(from, index, 0);
            if (!file) {
                zip.error_set(&error, ZIP_ER_OPEN, 0);
                return -1;
            }
            carry.clear();
            ready.clear();
            readyAt = 0;
            atEnd = false;
            return 0;
        case ZIP_SOURCE_READ: {
            // A single request is capped at 1 << 30 bytes.
            const qsizetype wanted = qsizetype(std::min<zip_uint64_t>(length, 1 << 30));
            if (!fill(wanted))
                return -1;
            // Fewer bytes than asked come back only at the end; 0 tells libzip the entry is
            // finished.
            const qsizetype n = std::min(wanted, ready.size() - readyAt);
            memcpy(data, ready.constData() + readyAt, size_t(n));
            readyAt += n;
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            if (file)
                zip.fclose(file);
            file = nullptr;
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t))
                return -1;
            auto *st = static_cast<zip_stat_t *>(data);
            zip.stat_init(st);
            st->mtime = mtime;
            st->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip.error_to_data(&error, data, length);
        case ZIP_SOURCE_FREE:
            if (file)
                zip.fclose(file);
            zip.error_fini(&error);
            // libzip is done with the source, so the object deletes itself; no one may touch it
            // after this.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The bitmap lists exactly the commands handled above; -1 ends the list.
            return zip.source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                                  ZIP_SOURCE_FREE, -1);
        default:
            zip.error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t cmd)
    {
        return static_cast<SheetSource *>(self)->command(data, length, cmd);
    }
};

// "xl/worksheets/sheet1.xml" matches; "xl/worksheets/sheet.xml" does not, since the name must be
// longer than prefix and suffix together.
bool isSheet(string_view name)
{
    constexpr string_view prefix = "xl/worksheets/sheet";
    constexpr string_view suffix = ".xml";
    return name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix
           && name.substr(name.size() - suffix.size()) == suffix;
}

} // namespace

bool writeExactNumbers(const QString &from, const QString &to, const QVector<bool> &exactColumns, QString *error)
{
    const ZipApi &zip = zipApi();
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A non-empty error means the zip library could not be loaded.
    if (!zip.error.isEmpty())
        return fail(zip.error);
    int code = 0;
    zip_t *in = zip.open(QFile::encodeName(from).constData(), ZIP_RDONLY, &code);
    if (!in)
        return fail(QStringLiteral("cannot read %1 (%2)").arg(from).arg(code));
    // The input is discarded on every return, but only after zip.close(out) has pulled the sheets
    // from it.
    const std::unique_ptr<zip_t, decltype(zip.discard)> inGuard(in, zip.discard);
    zip_t *out = zip.open(QFile::encodeName(to).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!out)
        return fail(QStringLiteral("cannot write %1 (%2)").arg(to).arg(code));
    // Discarding out writes none of its changes, so a failure produces no new archive.
    const auto abandon = [&](const char *what) {
        const QString why = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(zip.strerror(out)));
        zip.discard(out);
        return fail(why);
    };
    const zip_int64_t entries = zip.get_num_entries(in, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip.get_name(in, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name)
            return abandon("entry name");
        zip_source_t *source = nullptr;
        if (isSheet(name)) {
            // Once source_function succeeds, libzip owns the SheetSource and frees it through
            // ZIP_SOURCE_FREE; only on failure is it deleted here.
            auto *sheet = new SheetSource(zip, in, zip_uint64_t(i), exactColumns);
            zip.error_init(&sheet->error);
            zip_stat_t st;
            if (zip.stat_index(in, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
                sheet->mtime = st.mtime;
            source = zip.source_function(out, &SheetSource::callback, sheet);
            if (!source) {
                zip.error_fini(&sheet->error);
                delete sheet;
            }
        } else {
            source = zip.source_zip(out, in, zip_uint64_t(i), 0, 0, -1); // copied as it is compressed
        }
        if (!source)
            return abandon("entry source");
        const zip_int64_t added = zip.file_add(out, name, source, ZIP_FL_ENC_RAW);
        // A source that was not added still belongs to the caller and is freed here.
        if (added < 0) {
            zip.source_free(source);
            return abandon("entry add");
        }
        // libzip deflates at its best (slowest) level unless told; the sheets are most of an export's time.
        if (isSheet(name) && zip.set_file_compression(out, zip_uint64_t(added), ZIP_CM_DEFLATE, 1) != 0)
            return abandon("entry compression");
    }
    // The whole output is written here, including every sheet streamed through its SheetSource.
    if (zip.close(out) != 0)
        return abandon("write");
    return true;
}

} // namespace hy
