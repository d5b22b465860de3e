#include "core/schema.h"

namespace hy::schema {

namespace {

Column pk() { return {QStringLiteral("id"), Type::Counter, 0, false, false, {}, true}; }
Column i(const char *n) { return {QString::fromLatin1(n), Type::Integer}; }
Column f(const char *n) { return {QString::fromLatin1(n), Type::Float}; }
Column m(const char *n) { return {QString::fromLatin1(n), Type::Money}; }
Column d(const char *n) { return {QString::fromLatin1(n), Type::DateTime}; }
Column b(const char *n) { return {QString::fromLatin1(n), Type::Bit, 0, false, false, QStringLiteral("0")}; }
Column t(const char *n, int w = 50) { return {QString::fromLatin1(n), Type::Text, w}; }
Column lt(const char *n) { return {QString::fromLatin1(n), Type::LongText}; }
Column img(const char *n) { return {QString::fromLatin1(n), Type::Image}; }
Column nc(Column c) { c.noCase = true; return c; }
Column up(Column c) { c.upgrade = true; return c; }
Column def(Column c, const char *sql) { c.defaultSql = QString::fromLatin1(sql); return c; }

QVector<Table> build()
{
    QVector<Table> all;
    // Created by the upgrade when missing, in its order.
    all << Table{"TaoC_ZPJL", false, {pk(), i("CZID"), i("hybianhao"), d("riqi"), i("SPID"), f("ShuL"), i("JingBR"), t("shuoming", 20), t("BeiZ", 200)}};
    all << Table{"TaoC_CZJL", false, {pk(), i("TaoCID"), i("hybianhao"), d("riqi"), m("JiaG"), i("ZYId"), m("ZYTC"), i("JingBR"), t("shuoming", 20), t("BeiZ", 200)}};
    all << Table{"TaoC_ZB", false, {pk(), t("MingCheng"), b("IsChangJ"), d("BeginDate"), d("EndDate"), m("JiaG"), m("TiC"), t("BeiZ", 200)}};
    all << Table{"TaoC_CB", false, {pk(), i("TCID"), t("LeiX", 10), i("SPID"), m("DanJ"), f("ShuL"), t("BeiZ", 200)}};
    all << Table{"jh", false, {pk(), t("bianhao"), t("spmingcheng"), t("guige"), t("danwei", 255), i("spbianhao"), m("danjia"), f("shuliang"), m("jine"), i("zyid"), t("zyxm"), t("jth"), d("riqi")}};
    all << Table{"changehycardno", false, {pk(), i("hybianhao"), t("hymingcheng"), nc(t("cardno")), nc(t("newcardno")), d("riqi"), t("bz")}};
    all << Table{"tceshi", false, {pk(), t("t")}};
    all << Table{"spfl", false, {{QStringLiteral("keyid"), Type::Text, 50, false, false, {}, true}, t("parentid"), nc(t("CataName")),
                                 up(def(f("zk"), "1")), up(i("bl")), up(i("isjf")), up(m("jifenbiaozhun")), up(i("jifenguize"))}};
    all << Table{"record", false, {pk(), i("zybh"), t("zymc"), t("content", 240), t("leixing"), d("riqi"), t("bz1"), t("bz2")}};
    all << Table{"pass", false, {pk(), i("pid"), t("name"), i("compass")}};
    all << Table{"myole", false, {t("spid"), img("spimage"), t("tpgs")}};
    all << Table{"DJJF", false, {pk(), nc(t("HYDJ", 10)), f("JFXX"), f("JFSX"), f("CZDX"), f("CZZK"), f("XFDX"), f("XFZK")}};
    all << Table{"HuiYTK", false, {pk(), i("HYid"), m("KaNYE"), m("SFKaNYE"), m("SFCongCYE"), m("SFZongJE"), i("JingBR"), d("TuiKRQ"), t("BZ"), t("BZ1")}};
    all << Table{"TempXS", false, {pk(), i("PID"), m("YuFJinE"), d("XiaFRQ"), t("BZ")}};
    all << Table{"tempxsc", false, {pk(), i("pid"), i("spbianhao"), m("danjia"), f("shuliang"), f("zhekou"), m("avgjia"),
                                    i("zyid"), m("zytc"), t("zyxm"), i("zyid2"), m("zytc2"), t("zyxm2"),
                                    up(m("jine")), up(i("zyid3")), up(m("zytc3")), up(t("zyxm3")), up(f("Flzhekou")), up(b("DoubleZK"))}};
    all << Table{"sendSMS", false, {pk(), t("shouji"), t("info", 252), d("riqi"), t("flag")}};
    all << Table{"hy_others", false, {pk(), t("name"), t("pinyin"), t("dianhua"), t("dizhi"), nc(t("cardno")), i("hyid"), d("birthday"), d("ccbirthday"),
                                      def(i("curyear"), "0"), t("area"), up(b("iscc")), up(t("nlbirthday", 20))}};

    // The twenty tables of the installed empty database.
    all << Table{"hy", true, {pk(), nc(t("mingcheng")), t("pinyin"), nc(t("cardno")), nc(t("cardkind")), i("cardkindno"), f("jifen"), d("bkriqi"),
                              t("mm", 255), t("dianhua"), t("dizhi"), t("area"), d("buyfirst"), m("ye"), i("sfyinchang"), i("zyid"), t("zyxm"), m("zytc"),
                              up(b("iscc")), up(i("JFFS")), up(nc(t("CardDJ", 10))), up(d("yxriqi")),
                              up(t("qt1")), up(t("qt2")), up(t("qt3")), up(t("qt4")), up(t("qt5")),
                              up(f("LeiJJF")), up(m("DaiJQ")), up(i("state")), up(i("temppid")), up(t("personsex")),
                              up(t("nlbirthday", 20)), up(def(i("curyear"), "0"))}};
    all << Table{"hycard", true, {pk(), nc(t("kaleixing")), f("jifen"), i("jifencz"), t("shuoming"), t("bz"), f("spdz"),
                                  up(f("spdz_jkc")), up(i("spdzoption")), up(f("JFXX")), up(f("JFSX")), up(i("jffs"))}};
    all << Table{"sp", true, {pk(), nc(t("mingcheng")), t("pinyin"), t("danwei"), t("guige"), nc(t("xinghao")), m("danjia"), f("shuliang"), m("xsjia"), m("hyjia"),
                              f("xhjifen"), t("splx"), m("jztc"), i("sfyinchang"),
                              up(t("spfl")), up(nc(t("leixing"))), up(i("notzk")), up(i("zdxx")), up(i("sfbjf")), up(m("jstc")), up(m("zltc")), up(i("isjf"))}};
    all << Table{"zy", true, {pk(), nc(t("mingcheng")), t("pinyin"), t("xingbie"), t("bumen"), t("shouji"), t("dianhua"), d("riqi"), f("ticheng"), f("zyfwtc"),
                              up(t("xiaogong"))}};
    all << Table{"xs", true, {pk(), nc(t("hycardno")), t("hymingcheng"), i("hybianhao"), t("state"), t("cpbianhao", 255), t("cpguige"), t("cpxinghao"),
                              d("buyriqi"), d("instalriqi"), t("other1"), t("other2"), t("other3"), t("other4"), m("jine"), f("jifen"), m("yhjine"),
                              i("zyid"), m("zytc"),
                              up(t("htbh", 200)), up(img("FaXPhoto")), up(i("KeHPJ")), up(m("YuFJinE")), up(t("KeHZDH"))}};
    all << Table{"xsc", true, {pk(), i("pid"), i("spbianhao"), m("danjia"), f("shuliang"), f("zhekou"), m("avgjia"), i("zyid"), m("zytc"),
                               up(i("zyid2")), up(m("zytc2")), up(i("zyid3")), up(m("zytc3")), up(f("Flzhekou")), up(b("DoubleZK")), up(m("jine")), up(i("sfbjf"))}};
    all << Table{"xsjiezhang", true, {pk(), i("xsid"), i("hybianhao"), nc(t("hycardno")), t("jzlx"), m("xfjine"), m("gkzhifu"), m("zhaoling"), m("chuzhika"),
                                      m("xianjine"), m("daijinequan"), m("xinyongka"), t("yhkkh"), m("zdingyi1"), m("zdingyi2"), m("zdingyi3"),
                                      up(m("YuFJinE")), up(m("scye")), up(m("bcye"))}};
    all << Table{"chongsp", true, {pk(), i("hybianhao"), t("shuoming"), i("spbianhao"), f("shuliang"), d("riqi"), m("jine"), i("pid"), i("zyid"), m("zytc"),
                                   up(i("zyid2")), up(m("zytc2")), up(i("zyid3")), up(m("zytc3")), up(m("danjia")), up(i("JingBR")), up(t("XfLx")),
                                   up(def(d("Dq_riqi"), "'3000-01-01 00:00:00'"))}};
    all << Table{"chongspz", true, {pk(), t("bz"), d("riqi"), f("zsl")}};
    all << Table{"hychongmoney", true, {pk(), i("hybianhao"), nc(t("hycardno")), i("cardkindno"), d("riqi"), m("sfmoney"), m("czmoney"), t("shuoming"), t("bz"),
                                        t("fkfangshi"), i("zyid"), m("zytc"), up(i("JingBR")), up(m("DaiJQ"))}};
    all << Table{"changehymoney", true, {pk(), i("fkhbh"), nc(t("fcardno")), m("fjine"), i("tkhbh"), nc(t("tcardno")), m("tjine"), m("jine"), t("bz"), d("riqi"),
                                         up(m("fDaiJQ")), up(m("tDaiJQ")), up(m("DaiJQ"))}};
    all << Table{"chongmoneygz", true, {pk(), m("xiaxian"), m("shangxian"), m("zengsong"), up(t("bianhao", 10)), up(i("cardkindno"))}};
    all << Table{"chongmoneybl", true, {pk(), f("zsbl"), up(t("bianhao", 10)), up(i("cardkindno")), up(m("XiaXian")), up(m("ShangXian"))}};
    all << Table{"addjf", true, {pk(), nc(t("hycardno")), t("hymingcheng"), i("hybianhao"), f("jifen"), t("bz", 200), d("riqi")}};
    all << Table{"dhsp", true, {pk(), nc(t("hycardno")), t("hymingcheng"), i("hybianhao"), f("xhjifen"), d("riqi"), t("bz", 200), i("spbianhao"), t("spmingcheng")}};
    all << Table{"log", true, {pk(), nc(t("name")), t("password", 255), t("qx", 10), t("memo", 200),
                               up(t("qxext", 250)), up(t("ywymc")), up(i("ywyid"))}};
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
        s += pg ? QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        return s;
    case Type::Integer: s += pg ? u"integer" : u"INTEGER"; break;
    case Type::Float: s += pg ? u"double precision" : u"REAL"; break;
    case Type::Money: s += pg ? u"bigint" : u"INTEGER"; break;
    case Type::DateTime: s += pg ? u"timestamp" : u"TEXT"; break;
    case Type::Bit:
        s += pg ? u"smallint" : u"INTEGER";
        break;
    case Type::Text:
        if (pg)
            s += QStringLiteral("varchar(%1)").arg(c.width);
        else
            s += QStringLiteral("TEXT");
        break;
    case Type::LongText: s += pg ? u"text" : u"TEXT"; break;
    case Type::Image: s += pg ? u"bytea" : u"BLOB"; break;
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

QStringList auxiliarySql(Backend backend)
{
    const bool pg = backend == Backend::Postgres;
    auto lowerOf = [pg](const char *col) { return pg ? QStringLiteral("lower(%1)").arg(QLatin1String(col)) : QString::fromLatin1(col); };
    QStringList sql;
    // Card numbers are unique among the members that have one (temporary customers have none).
    sql << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_hy_cardno ON hy (%1) WHERE cardno IS NOT NULL AND cardno <> ''").arg(lowerOf("cardno"));
    sql << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_log_name ON log (%1)").arg(lowerOf("name"));
    sql << QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_xtsz_szname ON xtsz (%1)").arg(lowerOf("szname"));
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_hy_dianhua ON hy (dianhua)");
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_hy_pinyin ON hy (pinyin)");
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_hy_mingcheng ON hy (%1)").arg(lowerOf("mingcheng"));
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_xs_hybianhao ON xs (hybianhao)");
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_xs_buyriqi ON xs (buyriqi)");
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_xsc_pid ON xsc (pid)");
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_xsjiezhang_xsid ON xsjiezhang (xsid)");
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_chongsp_member ON chongsp (hybianhao, spbianhao)");
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_hychongmoney_member ON hychongmoney (hybianhao)");
    // The record viewers' date ranges (the heads' one also carries the amount their footer sums) and the
    // bill delete's member.
    for (const char *ix : {"xs (buyriqi, jine)", "xsjiezhang (hybianhao)", "hychongmoney (riqi)", "chongsp (riqi)", "chongsp (pid)", "changehymoney (riqi)",
                           "dhsp (riqi)", "addjf (riqi)", "hy (bkriqi)", "TaoC_ZPJL (riqi)"}) {
        const QString def = QString::fromLatin1(ix);
        QString name = def;
        name.remove(u' ').replace(u'(', u'_').replace(u',', u'_').remove(u')');
        sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1 ON %2").arg(name.toLower(), def);
    }
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sp_xinghao ON sp (%1)").arg(lowerOf("xinghao"));
    sql << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sp_pinyin ON sp (pinyin)");
    // Document numbers handed out per prefix and day (see NextDocumentNo).
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS docseq (stem varchar(60) PRIMARY KEY, last integer NOT NULL)");
    return sql;
}


void createInstalledDatabase(Database &db)
{
    runInTransaction(db, [&] {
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
