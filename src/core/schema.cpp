#include "core/schema.h"

namespace hy::schema {

namespace {

Column pk() { return {QStringLiteral("id"), Type::Counter, 0, false, false, {}, true}; }
Column i(const char *n) { return {QString::fromLatin1(n), Type::Integer}; }
Column m(const char *n) { return {QString::fromLatin1(n), Type::Money}; }
Column q(const char *n) { return {QString::fromLatin1(n), Type::Quantity}; }
Column pt(const char *n) { return {QString::fromLatin1(n), Type::Points}; }
Column r(const char *n) { return {QString::fromLatin1(n), Type::Rate}; }
Column d(const char *n) { return {QString::fromLatin1(n), Type::DateTime}; }
Column b(const char *n) { return {QString::fromLatin1(n), Type::Bit, 0, false, false, QStringLiteral("0")}; }
Column t(const char *n, int w = 50) { return {QString::fromLatin1(n), Type::Text, w}; }
Column lt(const char *n) { return {QString::fromLatin1(n), Type::LongText}; }
Column img(const char *n) { return {QString::fromLatin1(n), Type::Image}; }
Column nc(Column c)
{
    c.noCase = true;
    return c;
}
Column up(Column c)
{
    c.upgrade = true;
    return c;
}
Column def(Column c, const char *sql)
{
    c.defaultSql = QString::fromLatin1(sql);
    return c;
}

QVector<Table> build()
{
    QVector<Table> all;
    // Created by the upgrade when missing, in its order.
    all << Table{"TaoC_ZPJL",
                 false,
                 {pk(), i("CZID"), i("hybianhao"), d("riqi"), i("SPID"), q("ShuL"), i("JingBR"), t("shuoming", 20), t("BeiZ", 200)}};
    all << Table{"TaoC_CZJL",
                 false,
                 {pk(), i("TaoCID"), i("hybianhao"), d("riqi"), m("JiaG"), i("ZYId"), m("ZYTC"), i("JingBR"), t("shuoming", 20), t("BeiZ", 200)}};
    all << Table{"TaoC_ZB", false, {pk(), t("MingCheng"), b("IsChangJ"), d("BeginDate"), d("EndDate"), m("JiaG"), m("TiC"), t("BeiZ", 200)}};
    all << Table{"TaoC_CB", false, {pk(), i("TCID"), t("LeiX", 10), i("SPID"), m("DanJ"), q("ShuL"), t("BeiZ", 200)}};
    all << Table{"jh",
                 false,
                 {pk(), t("bianhao"), t("spmingcheng"), t("guige"), t("danwei", 255), i("spbianhao"), m("danjia"), q("shuliang"), m("jine"),
                  i("zyid"), t("zyxm"), t("jth"), d("riqi")}};
    all << Table{"changehycardno", false, {pk(), i("hybianhao"), t("hymingcheng"), nc(t("cardno")), nc(t("newcardno")), d("riqi"), t("bz")}};
    all << Table{"tceshi", false, {pk(), t("t")}};
    all << Table{"spfl",
                 false,
                 {{QStringLiteral("keyid"), Type::Text, 50, false, false, {}, true},
                  t("parentid"),
                  nc(t("CataName")),
                  up(def(r("zk"), "10000")),
                  up(i("bl")),
                  up(i("isjf")),
                  up(m("jifenbiaozhun")),
                  up(i("jifenguize"))}};
    all << Table{"record", false, {pk(), i("zybh"), t("zymc"), t("content", 240), t("leixing"), d("riqi"), t("bz1"), t("bz2")}};
    all << Table{"pass", false, {pk(), i("pid"), t("name"), i("compass")}};
    all << Table{"myole", false, {t("spid"), img("spimage"), t("tpgs")}};
    all << Table{"DJJF", false, {pk(), nc(t("HYDJ", 10)), pt("JFXX"), pt("JFSX"), m("CZDX"), r("CZZK"), m("XFDX"), r("XFZK")}};
    all << Table{"HuiYTK",
                 false,
                 {pk(), i("HYid"), m("KaNYE"), m("SFKaNYE"), m("SFCongCYE"), m("SFZongJE"), i("JingBR"), d("TuiKRQ"), t("BZ"), t("BZ1")}};
    all << Table{"TempXS", false, {pk(), i("PID"), m("YuFJinE"), d("XiaFRQ"), t("BZ")}};
    all << Table{"tempxsc",
                 false,
                 {pk(), i("pid"), i("spbianhao"), m("danjia"), q("shuliang"), r("zhekou"), m("avgjia"), i("zyid"), m("zytc"), t("zyxm"), i("zyid2"),
                  m("zytc2"), t("zyxm2"), up(m("jine")), up(i("zyid3")), up(m("zytc3")), up(t("zyxm3")), up(r("Flzhekou")), up(b("DoubleZK"))}};
    all << Table{"sendSMS", false, {pk(), t("shouji"), t("info", 252), d("riqi"), t("flag")}};
    all << Table{"hy_others",
                 false,
                 {pk(), t("name"), t("pinyin"), t("dianhua"), t("dizhi"), nc(t("cardno")), i("hyid"), d("birthday"), d("ccbirthday"),
                  def(i("curyear"), "0"), t("area"), up(b("iscc")), up(t("nlbirthday", 20))}};

    // The twenty tables of the installed empty database.
    all << Table{"hy",
                 true,
                 {pk(),
                  nc(t("mingcheng")),
                  t("pinyin"),
                  nc(t("cardno")),
                  nc(t("cardkind")),
                  i("cardkindno"),
                  pt("jifen"),
                  d("bkriqi"),
                  t("mm", 255),
                  t("dianhua"),
                  t("dizhi"),
                  t("area"),
                  d("buyfirst"),
                  m("ye"),
                  i("sfyinchang"),
                  i("zyid"),
                  t("zyxm"),
                  m("zytc"),
                  up(b("iscc")),
                  up(i("JFFS")),
                  up(nc(t("CardDJ", 10))),
                  up(d("yxriqi")),
                  up(t("qt1")),
                  up(t("qt2")),
                  up(t("qt3")),
                  up(t("qt4")),
                  up(t("qt5")),
                  up(pt("LeiJJF")),
                  up(m("DaiJQ")),
                  up(i("state")),
                  up(i("temppid")),
                  up(t("personsex")),
                  up(t("nlbirthday", 20)),
                  up(def(i("curyear"), "0"))}};
    all << Table{"hycard",
                 true,
                 {pk(), nc(t("kaleixing")), r("jifen"), i("jifencz"), t("shuoming"), t("bz"), r("spdz"), up(r("spdz_jkc")), up(i("spdzoption")),
                  up(pt("JFXX")), up(pt("JFSX")), up(i("jffs"))}};
    all << Table{"sp", true, {pk(),           nc(t("mingcheng")), t("pinyin"),   t("danwei"),          t("guige"),     nc(t("xinghao")),
                              m("danjia"),    q("shuliang"),      m("xsjia"),    m("hyjia"),           pt("xhjifen"),  t("splx"),
                              m("jztc"),      i("sfyinchang"),    up(t("spfl")), up(nc(t("leixing"))), up(i("notzk")), up(i("zdxx")),
                              up(i("sfbjf")), up(m("jstc")),      up(m("zltc")), up(i("isjf"))}};
    all << Table{"zy",
                 true,
                 {pk(), nc(t("mingcheng")), t("pinyin"), t("xingbie"), t("bumen"), t("shouji"), t("dianhua"), d("riqi"), r("ticheng"), r("zyfwtc"),
                  up(t("xiaogong"))}};
    all << Table{"xs",
                 true,
                 {pk(), nc(t("hycardno")), t("hymingcheng"), i("hybianhao"), t("state"), t("cpbianhao", 255), t("cpguige"), t("cpxinghao"),
                  d("buyriqi"), d("instalriqi"), t("other1"), t("other2"), t("other3"), t("other4"), m("jine"), pt("jifen"), m("yhjine"), i("zyid"),
                  m("zytc"), up(t("htbh", 200)), up(img("FaXPhoto")), up(i("KeHPJ")), up(m("YuFJinE")), up(t("KeHZDH")),
                  // what a delete takes back beyond the head's points: the accumulated points the sale
                  // added, and the card kind it raised from and to (NULL when it raised none)
                  up(pt("LeiJJF")), up(t("YuanKaLX")), up(t("XinKaLX"))}};
    all << Table{"xsc",
                 true,
                 {pk(), i("pid"), i("spbianhao"), m("danjia"), q("shuliang"), r("zhekou"), m("avgjia"), i("zyid"), m("zytc"), up(i("zyid2")),
                  up(m("zytc2")), up(i("zyid3")), up(m("zytc3")), up(r("Flzhekou")), up(b("DoubleZK")), up(m("jine")), up(i("sfbjf")),
                  // 1 when the line moved the goods' stock, 0 when not (a delete reverses just that)
                  up(i("kcbd"))}};
    all << Table{"xsjiezhang",
                 true,
                 {pk(), i("xsid"), i("hybianhao"), nc(t("hycardno")), t("jzlx"), m("xfjine"), m("gkzhifu"), m("zhaoling"), m("chuzhika"),
                  m("xianjine"), m("daijinequan"), m("xinyongka"), t("yhkkh"), m("zdingyi1"), m("zdingyi2"), m("zdingyi3"), up(m("YuFJinE")),
                  up(m("scye")), up(m("bcye"))}};
    all << Table{"chongsp",
                 true,
                 {pk(), i("hybianhao"), t("shuoming"), i("spbianhao"), q("shuliang"), d("riqi"), m("jine"), i("pid"), i("zyid"), m("zytc"),
                  up(i("zyid2")), up(m("zytc2")), up(i("zyid3")), up(m("zytc3")), up(m("danjia")), up(i("JingBR")), up(t("XfLx")),
                  up(def(d("Dq_riqi"), "'3000-01-01 00:00:00'")), up(i("kcbd"))}};
    all << Table{"chongspz", true, {pk(), t("bz"), d("riqi"), q("zsl")}};
    all << Table{"hychongmoney",
                 true,
                 {pk(), i("hybianhao"), nc(t("hycardno")), i("cardkindno"), d("riqi"), m("sfmoney"), m("czmoney"), t("shuoming"), t("bz"),
                  t("fkfangshi"), i("zyid"), m("zytc"), up(i("JingBR")), up(m("DaiJQ"))}};
    all << Table{"changehymoney",
                 true,
                 {pk(), i("fkhbh"), nc(t("fcardno")), m("fjine"), i("tkhbh"), nc(t("tcardno")), m("tjine"), m("jine"), t("bz"), d("riqi"),
                  up(m("fDaiJQ")), up(m("tDaiJQ")), up(m("DaiJQ"))}};
    all << Table{"chongmoneygz", true, {pk(), m("xiaxian"), m("shangxian"), m("zengsong"), up(t("bianhao", 10)), up(i("cardkindno"))}};
    all << Table{"chongmoneybl", true, {pk(), r("zsbl"), up(t("bianhao", 10)), up(i("cardkindno")), up(m("XiaXian")), up(m("ShangXian"))}};
    all << Table{"addjf", true, {pk(), nc(t("hycardno")), t("hymingcheng"), i("hybianhao"), pt("jifen"), t("bz", 200), d("riqi")}};
    all << Table{"dhsp",
                 true,
                 {pk(), nc(t("hycardno")), t("hymingcheng"), i("hybianhao"), pt("xhjifen"), d("riqi"), t("bz", 200), i("spbianhao"), t("spmingcheng"),
                  up(i("kcbd"))}};
    all << Table{"log",
                 true,
                 {pk(), nc(t("name")), t("password", 255), t("qx", 10), t("memo", 200), up(t("qxext", 250)), up(t("ywymc")), up(i("ywyid"))}};
    all << Table{"xtsz", true, {pk(), nc(t("szname")), t("szvalue", 255)}};
    all << Table{"gsqtsr", true, {pk(), t("srxm"), t("gsmc"), m("jine"), t("bz", 200), i("ywybh"), d("rq")}};
    all << Table{"gsqtzc", true, {pk(), t("zcxm"), t("gsmc"), m("jine"), t("bz", 200), i("ywybh"), d("rq")}};
    all << Table{"ohterhytixing", true, {pk(), t("hymc"), nc(t("hycard")), t("content", 100), lt("context"), d("riqi"), i("fs"), t("qtriqi")}};
    return all;
}

} // namespace

const QVector<Table> &tables()
{
    static const QVector<Table> all = build();
    return all;
}

const Table *findTable(const QString &name)
{
    for (const Table &table : tables())
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

const Column *findColumn(const Table &table, const QString &column)
{
    for (const Column &c : table.columns)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString columnDefinition(const Column &c, Backend backend, bool forAlter)
{
    const bool pg = backend == Backend::Postgres;
    QString s = c.name + u' ';
    switch (c.type) {
    case Type::Counter:
        s += pg ? QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        return s;
    case Type::Integer:
        s += pg ? u"integer" : u"INTEGER";
        break;
    case Type::Float:
        s += pg ? u"double precision" : u"REAL";
        break;
    case Type::Money:
    case Type::Quantity:
    case Type::Points:
    case Type::Rate:
        s += pg ? u"bigint" : u"INTEGER";
        break;
    case Type::DateTime:
        s += pg ? u"timestamp" : u"TEXT";
        break;
    case Type::Bit:
        s += pg ? u"smallint" : u"INTEGER";
        break;
    case Type::Text:
        if (pg)
            s += QStringLiteral("varchar(%1)").arg(c.width);
        else
            s += QStringLiteral("TEXT");
        break;
    case Type::LongText:
        s += pg ? u"text" : u"TEXT";
        break;
    case Type::Image:
        s += pg ? u"bytea" : u"BLOB";
        break;
    }
    if (c.noCase && !pg)
        s += QStringLiteral(" COLLATE NOCASE");
    if (c.primaryKey)
        s += QStringLiteral(" PRIMARY KEY");
    if (!c.defaultSql.isEmpty()) {
        QString value = c.defaultSql;
        if (pg && c.type == Type::DateTime)
            value = QStringLiteral("TIMESTAMP ") + value;
        s += QStringLiteral(" DEFAULT ") + value;
    }
    // SQLite does not enforce widths; the check makes both back ends refuse an over-long text alike.
    if (!pg && c.type == Type::Text)
        s += QStringLiteral(" CHECK (length(%1) <= %2)").arg(c.name).arg(c.width);
    if (!pg && c.type == Type::Bit)
        s += QStringLiteral(" CHECK (%1 IN (0, 1))").arg(c.name);
    Q_UNUSED(forAlter);
    return s;
}

QString createTableSql(const Table &table, Backend backend, bool withUpgradeColumns)
{
    QStringList defs;
    for (const Column &c : table.columns)
        if (withUpgradeColumns || !c.upgrade)
            defs << columnDefinition(c, backend);
    QString sql = QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (") + defs.join(QStringLiteral(", ")) + u')';
    if (backend == Backend::Sqlite)
        sql += QStringLiteral(" STRICT");
    return sql;
}

namespace {

// PostgreSQL: the searched columns' texts "v" of member rows, with the member as "<row>.id": of the rows of a
// table or transition table ("hy_added r"), or of one row inside a trigger (rows empty, row "OLD" or "NEW").
QString postgresTextsOf(const QString &rows, const QString &row)
{
    QStringList columns;
    for (const char *col : kMemberSearchColumns)
        columns << row + u'.' + QLatin1String(col);
    return (rows.isEmpty() ? QString() : rows + QStringLiteral(", ")) + QStringLiteral("unnest(ARRAY[%1]) v").arg(columns.join(QStringLiteral(", ")));
}

// PostgreSQL: the one-, two- and three-character pieces of those texts, lower case as ILIKE compares, as a
// SELECT of (piece, member).
QString postgresPiecesOf(const QString &rows, const QString &row)
{
    return QStringLiteral("SELECT DISTINCT substr(lower(v), i, w) AS piece, %1.id AS member FROM %2, "
                          "generate_series(1, char_length(v)) i, generate_series(1, 3) w WHERE i + w - 1 <= char_length(v)")
        .arg(row, postgresTextsOf(rows, row));
}

// PostgreSQL: the tails of those texts (each from a position on, at least kShortestTail characters, kept to
// kTailLength), lower case as ILIKE compares, as a SELECT of (tail, member).
QString postgresTailsOf(const QString &rows, const QString &row)
{
    return QStringLiteral("SELECT DISTINCT substr(lower(v), i, %3) AS tail, %1.id AS member FROM %2, generate_series(1, char_length(v) - %4) i")
        .arg(row, postgresTextsOf(rows, row), QString::number(kTailLength), QString::number(kShortestTail - 1));
}

// PostgreSQL: a table of (<column>, member) rows of the members' texts that "of" makes, kept in step by
// triggers and keyed by its column, then member. Adds and deletes are kept per statement (an import adds its
// members in one go), edits per row and only when a searched column changed (a sale's balance update fires
// nothing). "dropFirst" lists what an earlier version had in its place.
AuxiliaryObject postgresTextTable(const QString &table, const QString &column, const QString &key, QString (*of)(const QString &, const QString &),
                                  const QStringList &dropFirst)
{
    const QString searched = QStringList{std::begin(kMemberSearchColumns), std::end(kMemberSearchColumns)}.join(QStringLiteral(", "));
    auto prefixed = [&](const char *row) {
        QStringList columns;
        for (const char *col : kMemberSearchColumns)
            columns << QLatin1String(row) + u'.' + QLatin1String(col);
        return columns.join(QStringLiteral(", "));
    };
    const QString removeRows = QStringLiteral("DELETE FROM %1 h USING (%2) o WHERE h.%3 = o.%3 AND h.member = o.member;").arg(table, u"%1", column);
    const QString addRows = QStringLiteral("INSERT INTO %1 (%2, member) %3 ON CONFLICT DO NOTHING;").arg(table, column, u"%1");
    QStringList sql{// Writers of hy wait from here to the commit: no member is added or edited between the fill's
                    // reading of the members and the triggers' start (each statement of this transaction reads anew).
                    QStringLiteral("LOCK TABLE hy IN SHARE ROW EXCLUSIVE MODE")};
    for (const char *trigger : {"_ai", "_ad", "_au"})
        sql << QStringLiteral("DROP TRIGGER IF EXISTS %1%2 ON hy").arg(table, QLatin1String(trigger));
    sql << QStringLiteral("DROP TABLE IF EXISTS ") + table;
    sql << dropFirst;
    // Byte order: the texts are only ever compared for equality or as a prefix range, and so cheaply.
    sql << QStringLiteral("CREATE TABLE %1 (%2 text COLLATE \"C\" NOT NULL, member integer NOT NULL)").arg(table, column)
        << QStringLiteral("CREATE OR REPLACE FUNCTION %1_added() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2 RETURN NULL; END $$")
               .arg(table, addRows.arg(of(QStringLiteral("hy_added r"), QStringLiteral("r"))))
        << QStringLiteral("CREATE OR REPLACE FUNCTION %1_removed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2 RETURN NULL; END $$")
               .arg(table, removeRows.arg(of(QStringLiteral("hy_removed r"), QStringLiteral("r"))))
        << QStringLiteral("CREATE OR REPLACE FUNCTION %1_changed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2 %3 RETURN NULL; END $$")
               .arg(table, removeRows.arg(of({}, QStringLiteral("OLD"))), addRows.arg(of({}, QStringLiteral("NEW"))))
        << QStringLiteral("CREATE TRIGGER %1_ai AFTER INSERT ON hy REFERENCING NEW TABLE AS hy_added FOR EACH STATEMENT "
                          "EXECUTE FUNCTION %1_added()")
               .arg(table)
        << QStringLiteral("CREATE TRIGGER %1_ad AFTER DELETE ON hy REFERENCING OLD TABLE AS hy_removed FOR EACH STATEMENT "
                          "EXECUTE FUNCTION %1_removed()")
               .arg(table)
        << QStringLiteral(
               "CREATE TRIGGER %1_au AFTER UPDATE OF %2 ON hy FOR EACH ROW WHEN ((%3) IS DISTINCT FROM (%4)) EXECUTE FUNCTION %1_changed()")
               .arg(table, searched, prefixed("OLD"), prefixed("NEW"))
        // Filled in key order and keyed after: one sort instead of a key entry per row.
        << QStringLiteral("INSERT INTO %1 (%2, member) %3 ORDER BY 1, 2").arg(table, column, of(QStringLiteral("hy r"), QStringLiteral("r")))
        << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY (%3, member)").arg(table, key, column) << QStringLiteral("ANALYZE ") + table;
    return AuxiliaryObject{{table, key, table + QStringLiteral("_ai"), table + QStringLiteral("_ad"), table + QStringLiteral("_au")},
                           sql,
                           true,
                           {},
                           {}};
}

// SQLite: the searched columns' texts "t.v" of one member row (prefix "new" or "old" inside a trigger, "hy" over
// the table) with their member "t.member", and their positions "p.key" from 0. A trigger may hold no WITH:
// json_each over an array of length(text) zeros numbers the positions instead.
QString sqlitePositionsOf(const QString &row)
{
    QStringList texts;
    for (const char *col : kMemberSearchColumns)
        texts << QStringLiteral("SELECT %1.id AS member, %1.%2 AS v").arg(row, QLatin1String(col))
                     + (row == u"hy" ? QStringLiteral(" FROM hy") : QString());
    return QStringLiteral("(%1) t, json_each('[' || rtrim(replace(hex(zeroblob(length(t.v))), '00', '0,'), ',') || ']') p")
        .arg(texts.join(QStringLiteral(" UNION ALL ")));
}

// SQLite: the one- and two-character pieces of those texts, lower case as LIKE compares, as a SELECT of
// (piece, member).
QString sqlitePiecesOf(const QString &row)
{
    return QStringLiteral("SELECT lower(substr(t.v, p.key + 1, w.n)) AS piece, t.member FROM %1, (SELECT 1 AS n UNION ALL SELECT 2) w "
                          "WHERE t.v IS NOT NULL AND p.key + w.n <= length(t.v)")
        .arg(sqlitePositionsOf(row));
}

// SQLite: the tails of those texts, as PostgreSQL's, as a SELECT of (tail, member).
QString sqliteTailsOf(const QString &row)
{
    return QStringLiteral("SELECT lower(substr(t.v, p.key + 1, %2)) AS tail, t.member FROM %1 WHERE t.v IS NOT NULL AND p.key + %3 <= length(t.v)")
        .arg(sqlitePositionsOf(row), QString::number(kTailLength), QString::number(kShortestTail));
}

// SQLite: a table of (<column>, member) rows of the members' texts that "of" makes, kept in step by triggers
// and keyed by its column, then member.
AuxiliaryObject sqliteTextTable(const QString &table, const QString &column, QString (*of)(const QString &))
{
    const QString searched = QStringList{std::begin(kMemberSearchColumns), std::end(kMemberSearchColumns)}.join(QStringLiteral(", "));
    const QString oldRows =
        QStringLiteral("DELETE FROM %1 WHERE member = old.id AND %2 IN (SELECT %2 FROM (%3));").arg(table, column, of(QStringLiteral("old")));
    const QString newRows = QStringLiteral("INSERT OR IGNORE INTO %1 (%2, member) %3;").arg(table, column, of(QStringLiteral("new")));
    return AuxiliaryObject{{table, table + QStringLiteral("_ai"), table + QStringLiteral("_ad"), table + QStringLiteral("_au")},
                           {QStringLiteral("DROP TRIGGER IF EXISTS %1_ai").arg(table), QStringLiteral("DROP TRIGGER IF EXISTS %1_ad").arg(table),
                            QStringLiteral("DROP TRIGGER IF EXISTS %1_au").arg(table), QStringLiteral("DROP TABLE IF EXISTS ") + table,
                            QStringLiteral(
                                "CREATE TABLE %1 (%2 TEXT NOT NULL, member INTEGER NOT NULL, PRIMARY KEY (%2, member)) WITHOUT ROWID, STRICT")
                                .arg(table, column),
                            QStringLiteral("CREATE TRIGGER %1_ai AFTER INSERT ON hy BEGIN %2 END").arg(table, newRows),
                            QStringLiteral("CREATE TRIGGER %1_ad AFTER DELETE ON hy BEGIN %2 END").arg(table, oldRows),
                            QStringLiteral("CREATE TRIGGER %1_au AFTER UPDATE OF %2 ON hy BEGIN %3 %4 END").arg(table, searched, oldRows, newRows),
                            QStringLiteral("INSERT OR IGNORE INTO %1 (%2, member) %3 ORDER BY 1, 2").arg(table, column, of(QStringLiteral("hy")))},
                           true,
                           {},
                           {}};
}

} // namespace

QVector<AuxiliaryObject> auxiliaryObjects(Backend backend)
{
    const bool pg = backend == Backend::Postgres;
    auto lowerOf = [pg](const char *col) { return pg ? QStringLiteral("lower(%1)").arg(QLatin1String(col)) : QString::fromLatin1(col); };
    QVector<AuxiliaryObject> objects;
    auto index = [&](const char *name, const QString &sql) {
        objects << AuxiliaryObject{{QString::fromLatin1(name)}, {sql.arg(QLatin1String(name))}};
    };
    // Card numbers are unique among the members that have one (temporary customers have none).
    index("ux_hy_cardno",
          QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON hy (%2) WHERE cardno IS NOT NULL AND cardno <> ''").arg(u"%1", lowerOf("cardno")));
    // A card read finds the member by the number without its leading zeros (the reader's padding).
    index("ix_hy_cardno_digits",
          QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hy (%2) WHERE cardno <> ''")
              .arg(u"%1", pg ? QStringLiteral("lower(ltrim(cardno, '0'))") : QStringLiteral("ltrim(cardno, '0') COLLATE NOCASE")));
    index("ux_log_name", QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON log (%2)").arg(u"%1", lowerOf("name")));
    index("ux_xtsz_szname", QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON xtsz (%2)").arg(u"%1", lowerOf("szname")));
    // Card kind names are unique without letter case, also between two counters saving at once. An older
    // database that already holds a name twice keeps its upgrade: the index is left out there.
    objects << AuxiliaryObject{{QStringLiteral("ux_hycard_kaleixing")},
                               {QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_hycard_kaleixing ON hycard (%1)").arg(lowerOf("kaleixing"))},
                               true,
                               {},
                               {}};
    index("ix_hy_dianhua", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hy (dianhua)"));
    index("ix_hy_pinyin", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hy (pinyin)"));
    index("ix_hy_mingcheng", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hy (%2)").arg(u"%1", lowerOf("mingcheng")));
    index("ix_xs_hybianhao", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON xs (hybianhao)"));
    index("ix_xs_buyriqi", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON xs (buyriqi)"));
    index("ix_xsjiezhang_xsid", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON xsjiezhang (xsid)"));
    // A member's checkouts (the bill delete's member) with what the member statement sums of them, read
    // from the index alone for one member's figures. The earlier index on the member alone gives way.
    objects << AuxiliaryObject{{QStringLiteral("ix_xsjiezhang_member")},
                               {QStringLiteral("DROP INDEX IF EXISTS ix_xsjiezhang_hybianhao"),
                                QStringLiteral("CREATE INDEX IF NOT EXISTS ix_xsjiezhang_member ON xsjiezhang "
                                               "(hybianhao, xsid, xfjine, xianjine, chuzhika, xinyongka, daijinequan)")}};
    // A head's lines, and the staff commission lists per slot over a range: a sale line's staff and
    // commissions, and a counted goods row's kind, commissions and staff, read from the index alone (a slot
    // without commissions is read to its end for its first page). The earlier lines index on pid alone gives
    // way, so the planner does not prefer it by its older statistics.
    objects << AuxiliaryObject{{QStringLiteral("ix_xsc_staff")},
                               {QStringLiteral("DROP INDEX IF EXISTS ix_xsc_pid"),
                                QStringLiteral("CREATE INDEX IF NOT EXISTS ix_xsc_staff ON xsc (pid, zyid, zytc, zyid2, zytc2, zyid3, zytc3)")}};
    // A sale-line list's footers (count, amounts, commissions) read from this narrow index alone, with the
    // goods key a joined name needs; the amount leads, so no lookup of a head's or a goods's lines takes it.
    index("ix_xsc_footers", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON xsc (jine, zytc, spbianhao)"));
    index("ix_chongsp_staff", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON chongsp (riqi, shuoming, zytc, zytc2, zytc3, zyid, zyid2, zyid3)"));
    index("ix_chongsp_member", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON chongsp (hybianhao, spbianhao)"));
    // What a member holds of a goods is summed from the index alone (the consumption's check at commit).
    index("ix_chongsp_held", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON chongsp (hybianhao, spbianhao, danjia, shuliang)"));
    index("ix_hychongmoney_member", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hychongmoney (hybianhao)"));
    index("ix_sp_xinghao", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON sp (%2)").arg(u"%1", lowerOf("xinghao")));
    index("ix_sp_pinyin", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON sp (pinyin)"));
    // The record viewers' date ranges (the heads' one also carries the amount their footer sums).
    for (const char *ix : {"xs (buyriqi, jine)", "hychongmoney (riqi)", "chongsp (riqi)", "chongsp (pid)", "changehymoney (riqi)", "dhsp (riqi)",
                           "addjf (riqi)", "hy (bkriqi)", "TaoC_ZPJL (riqi)",
                           // the business summary's and the other income and expense lists' ranges
                           "gsqtsr (rq)", "gsqtzc (rq)", "HuiYTK (TuiKRQ)"}) {
        const QString def = QString::fromLatin1(ix);
        QString name = def;
        name.remove(u' ').replace(u'(', u'_').replace(u',', u'_').remove(u')');
        name = QStringLiteral("ix_") + name.toLower();
        objects << AuxiliaryObject{{name}, {QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2").arg(name, def)}};
    }
    // The business summary's top-up and counted-goods sums over a range, read from the index alone.
    index("ix_hychongmoney_summary", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hychongmoney (riqi, fkfangshi, shuoming, sfmoney)"));
    index("ix_chongsp_summary", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON chongsp (riqi, shuliang, jine)"));
    // The operation log's day tree, ranges and names; the member statement's ledger and transfers per member.
    index("ix_record_riqi", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON record (riqi)"));
    index("ix_record_zymc", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON record (zymc)"));
    index("ix_hychongmoney_member_riqi", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hychongmoney (hybianhao, riqi)"));
    index("ix_changehymoney_fkhbh", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON changehymoney (fkhbh)"));
    index("ix_changehymoney_tkhbh", QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON changehymoney (tkhbh)"));
    // Document numbers handed out per prefix and day (see NextDocumentNo).
    objects << AuxiliaryObject{{QStringLiteral("docseq")},
                               {QStringLiteral("CREATE TABLE IF NOT EXISTS docseq (stem varchar(60) PRIMARY KEY, last integer NOT NULL)")}};

    // The columns the member list sorts by, so a page of a sorted list reads an index range, not the table, and
    // the count that places a row in it (a row value (column, id) < (:v, :id)) reads the index alone. SQLite's
    // carries the list's state filter. PostgreSQL's holds only the members the list shows (its condition, word
    // for word), so the count looks at no state, and the planner prefers the index to reading the table, which
    // costs it about three times as long. The earlier indexes give way once.
    const std::pair<const char *, const char *> orderColumns[] = {{"cardno", "ix_hy_cardno_order"},
                                                                  {"mingcheng", "ix_hy_mingcheng_order"},
                                                                  {"bkriqi", nullptr},
                                                                  {"yxriqi", "ix_hy_yxriqi"},
                                                                  {"dianhua", nullptr},
                                                                  {"cardkind", nullptr},
                                                                  {"jifen", nullptr},
                                                                  {"ye", nullptr},
                                                                  {"dizhi", nullptr},
                                                                  {"area", nullptr},
                                                                  {"buyfirst", nullptr},
                                                                  {"DaiJQ", nullptr}};
    for (const auto &[col, earlier] : orderColumns) {
        const QString lower = QString::fromLatin1(col).toLower();
        const QString name = (pg ? QStringLiteral("ix_hy_list_") : QStringLiteral("ix_hy_order_")) + lower;
        QStringList sql;
        if (earlier)
            sql << QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(earlier);
        if (pg)
            sql << QStringLiteral("DROP INDEX IF EXISTS ix_hy_order_") + lower
                << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hy (%2, id) WHERE %3")
                       .arg(name, QLatin1String(col), QLatin1String(kListedMembers));
        else
            sql << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hy (%2, id, state)").arg(name, QLatin1String(col));
        objects << AuxiliaryObject{{name}, sql};
    }
    // The list's own order: the count before a located row reads this narrow index, not the member rows.
    objects << AuxiliaryObject{{QStringLiteral("ix_hy_order_id")},
                               {QStringLiteral("CREATE INDEX IF NOT EXISTS ix_hy_order_id ON hy ")
                                + (pg ? QStringLiteral("(id) INCLUDE (state)") : QStringLiteral("(id, state)"))}};

    // The desk's contains search on name, card number, pinyin and phone: trigram indexes.
    if (pg) {
        // The restores' marks and the identity counters' high-water marks (kept out of every backup).
        objects << AuxiliaryObject{{Database::kServerMarksTable},
                                   {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name varchar(100) PRIMARY KEY, value bigint NOT NULL)")
                                        .arg(Database::kServerMarksTable)}};
        // A trusted extension the database owner may create; without it the search scans.
        objects << AuxiliaryObject{{QStringLiteral("pg_trgm")},
                                   {QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")},
                                   true,
                                   {},
                                   QStringLiteral("SELECT 1 FROM pg_available_extensions WHERE name = 'pg_trgm'")};
        // Without the pending list: rows added since the last vacuum (a member import, a day at the desk)
        // would sit in it unsorted, every lookup would read it whole, and the planner, costing that in,
        // would scan the table instead.
        // The index of earlier versions (with the list) gives way to it once, at the upgrade.
        for (const char *col : kMemberSearchColumns) {
            const QString earlier = QStringLiteral("ix_hy_trgm_") + QLatin1String(col);
            const QString name = earlier + QStringLiteral("_direct");
            objects << AuxiliaryObject{{name},
                                       {QStringLiteral("DROP INDEX IF EXISTS ") + earlier,
                                        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON hy USING gin (%2 gin_trgm_ops) WITH (fastupdate = off)")
                                            .arg(name, QLatin1String(col))},
                                       true,
                                       QStringLiteral("pg_trgm"),
                                       {}};
        }
        // Texts of one to three characters: each member's one-, two- and three-character pieces of the searched
        // columns. Keyed by piece, then member, so the members holding a piece come in id order (the desk's
        // order) and the first screen stops early however many hold it: a common three-character text (a
        // phone's prefix, a run of card digits) would have the trigram indexes read and sort every one of its
        // members, thousands in a large shop, to show the first screen. The three-character pieces add about
        // half to the table. The key's name tells this table from the earlier one of one- and two-character
        // pieces, which gives way to it once, as do the earlier GIN index over the same pieces and its function.
        objects << postgresTextTable(QStringLiteral("hy_pieces"), QStringLiteral("piece"), QString::fromLatin1(kPiecesKey), postgresPiecesOf,
                                     {QStringLiteral("DROP INDEX IF EXISTS ix_hy_search_pieces"),
                                      QStringLiteral("DROP INDEX IF EXISTS ix_hy_search_pairs"),
                                      QStringLiteral("DROP FUNCTION IF EXISTS hy_text_pieces(text)"),
                                      QStringLiteral("DROP FUNCTION IF EXISTS hy_text_pairs(text)")});
        // Texts of four characters or more: each member's tails of the searched columns, keyed by tail, then
        // member. A text is found as the prefix of a tail, by a range of the key that holds its members and
        // no others: a rare text (a whole phone, a card) reads its few members however large the shop, where
        // the trigram indexes would intersect lists that grow with it.
        objects << postgresTextTable(QStringLiteral("hy_tails"), QStringLiteral("tail"), QString::fromLatin1(kTailsKey), postgresTailsOf, {});
    } else {
        // An FTS5 table over hy's own rows, kept in step by triggers. Made (and filled) as a whole, so a part
        // left missing is made again with the rest.
        const QString cols = QStringLiteral("mingcheng, cardno, pinyin, dianhua");
        const QString newCols = QStringLiteral("new.id, new.mingcheng, new.cardno, new.pinyin, new.dianhua");
        const QString oldCols = QStringLiteral("'delete', old.id, old.mingcheng, old.cardno, old.pinyin, old.dianhua");
        const QString insertNew = QStringLiteral("INSERT INTO hy_fts (rowid, %1) VALUES (%2);").arg(cols, newCols);
        const QString deleteOld = QStringLiteral("INSERT INTO hy_fts (hy_fts, rowid, %1) VALUES (%2);").arg(cols, oldCols);
        objects << AuxiliaryObject{
            {QStringLiteral("hy_fts"), QStringLiteral("hy_fts_ai"), QStringLiteral("hy_fts_ad"), QStringLiteral("hy_fts_au")},
            {QStringLiteral("DROP TRIGGER IF EXISTS hy_fts_ai"), QStringLiteral("DROP TRIGGER IF EXISTS hy_fts_ad"),
             QStringLiteral("DROP TRIGGER IF EXISTS hy_fts_au"), QStringLiteral("DROP TABLE IF EXISTS hy_fts"),
             QStringLiteral("CREATE VIRTUAL TABLE hy_fts USING fts5(%1, content='hy', content_rowid='id', tokenize='trigram')").arg(cols),
             QStringLiteral("CREATE TRIGGER hy_fts_ai AFTER INSERT ON hy BEGIN %1 END").arg(insertNew),
             QStringLiteral("CREATE TRIGGER hy_fts_ad AFTER DELETE ON hy BEGIN %1 END").arg(deleteOld),
             QStringLiteral("CREATE TRIGGER hy_fts_au AFTER UPDATE OF %1 ON hy BEGIN %2 %3 END").arg(cols, deleteOld, insertNew),
             QStringLiteral("INSERT INTO hy_fts (hy_fts) VALUES ('rebuild')")},
            true,
            {},
            {}};
        // Texts of one or two characters, too short for a trigram: each member's one- and two-character
        // pieces, keyed by piece, then member, so the members holding a piece come in id order (the desk's
        // order) and the first screen stops early however many hold it.
        objects << sqliteTextTable(QStringLiteral("hy_pieces"), QStringLiteral("piece"), sqlitePiecesOf);
        // Texts of four characters or more: the tails, as on PostgreSQL. A rare text reads its few members from
        // a range of the key; a common one walks the FTS5 table in id order (the desk counts which it is).
        objects << sqliteTextTable(QStringLiteral("hy_tails"), QStringLiteral("tail"), sqliteTailsOf);
    }
    // The keys of the operations the operator booked, one per committed operation, written in its transaction:
    // a commit whose answer was lost is found by its key (runOperation).
    index("hy_opkey", QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (opkey CHAR(32) NOT NULL PRIMARY KEY)"));
    return objects;
}

QStringList catalogNames(const Database &db)
{
    const QString sql =
        db.backend() == Backend::Postgres
            ? QStringLiteral("SELECT lower(c.relname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = current_schema() UNION ALL SELECT lower(extname) FROM pg_extension "
                             "UNION ALL SELECT lower(t.tgname) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                             "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND NOT t.tgisinternal")
            : QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type IN ('table', 'index', 'trigger', 'view')");
    Query q(db, sql);
    q.exec();
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList auxiliarySql(Backend backend)
{
    QStringList sql;
    for (const AuxiliaryObject &o : auxiliaryObjects(backend))
        sql << o.sql;
    return sql;
}

void createInstalledDatabase(Database &db)
{
    runSchemaTransaction(db, [&] {
        db.lockSchema();
        // Another counter starting on the same server may have created them while this one waited.
        const QStringList existing = db.tables();
        for (const Table &table : tables())
            if (table.installed && existing.contains(table.name, Qt::CaseInsensitive))
                return;
        for (const Table &table : tables())
            if (table.installed)
                exec(db, createTableSql(table, db.backend(), false));
        exec(db, QStringLiteral("INSERT INTO log (name, password, qx, memo) VALUES (:n, :p, :q, :m)"),
             {{":n", QStringLiteral("admin")}, {":p", QString()}, {":q", QStringLiteral("a")}, {":m", QString()}});
    });
}

} // namespace hy::schema
