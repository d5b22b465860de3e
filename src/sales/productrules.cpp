/*
 * Checks and stores the products typed in the product form, and supplies the product list's query,
 * columns, captions and helper figures. saveProduct runs validateProduct inside its transaction,
 * so the stock, category and barcode checks read within the same transaction as the insert or
 * update, and the log row is written there too. deleteProduct checks permission first, then
 * refuses while a redemption, sale, counted-goods or open-ticket row refers to the product. Typed
 * figures go through figureOf, which turns an unreadable text into a Refusal carrying the field's
 * caption.
 */
#include "sales/productrules.h"

#include "core/db.h"
#include "core/helpers.h"
#include "core/inistore.h"
#include "core/points.h"
#include "core/session.h"
#include "sales/category.h"
#include "sales/numbers.h"
#include "sales/productinfo.h"
#include "sales/refusal.h"

namespace hy {

namespace {

// The message shared by every figure box, with the caption of the failing box in front.
QString badNumber(const QString &caption) { return caption + QStringLiteral("填写不正确，请填写不小于0的数字（最多四位小数）"); }

// A typed figure by the number boxes' grammar (empty counts as 0); a text that is no such figure is refused
// with the box's caption.
template <typename T, typename Parse>
T figureOf(const QString &text, const QString &caption, Parse parse)
{
    // Surrounding blanks are dropped first, so a box holding only spaces gives 0, just like an
    // empty one.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return T{};
    const auto v = parse(QStringView(t));
    // The parser gives an empty optional for text outside its grammar, and only that case is
    // refused.
    if (!v)
        throw Refusal(badNumber(caption));
    return *v;
}

Money amountOf(const QString &text, const QString &caption)
{
    // Parsed with at most four decimals and no sign allowed, so a negative cost, price or
    // commission is refused.
    return figureOf<Money>(text, caption, [](QStringView t) { return Money::parse(t, 4, false); });
}

Points pointsOf(const QString &text, const QString &caption)
{
    return figureOf<Points>(text, caption, [](QStringView t) { return Points::parse(t, 4, false); });
}

// A stock: within the money range, a sign allowed (the caller decides whether a negative one may stay).
Quantity quantityOf(const QString &text, const QString &caption)
{
    return figureOf<Quantity>(text, caption, [](QStringView t) { return Quantity::parse(t, 4, true); });
}

// Only trailing blanks go: the kind is then compared exactly, so leading blanks still leave it
// unknown and refused.
QString trimTrailing(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

ProductRecord validateProduct(const Database &db, const ProductInput &in, qint64 editingId)
{
    // The two required fields are checked before anything else, so a form missing both reports the
    // name first.
    if (in.name.trimmed().isEmpty())
        throw Refusal(QStringLiteral("商品名称为必填项"));
    if (in.categoryKey.trimmed().isEmpty())
        throw Refusal(QStringLiteral("商品类型为必填项"));
    // Each text within its column's width, in characters, and without control characters: refused here
    // with the form's message rather than by the database with its own.
    const struct {
        const char *caption;
        const QString &text;
        const char *column;
    } texts[] = {{"商品名称", in.name, "mingcheng"},
                 {"拼音", in.pinyin, "pinyin"},
                 {"单位", in.unit, "danwei"},
                 {"规格", in.spec, "guige"},
                 {"条形码", in.barcode, "xinghao"}};
    // The first refused text stops the check, in the table's order: name, pinyin, unit, spec,
    // barcode.
    for (const auto &t : texts)
        if (const QString refusal = textEntryRefusal(QString::fromUtf8(t.caption), t.text, QStringLiteral("sp"), QString::fromLatin1(t.column));
            !refusal.isEmpty())
            throw Refusal(refusal);
    ProductRecord r;
    r.name = in.name;
    r.pinyin = in.pinyin;
    r.unit = in.unit;
    r.spec = in.spec;
    r.barcode = in.barcode;
    r.kind = trimTrailing(in.kind);
    if (r.kind.isEmpty())
        r.kind = kStockedGoods;
    if (r.kind != kStockedGoods && r.kind != kService)
        throw Refusal(QStringLiteral("请选择商品类型：计库存商品或服务项目"));
    r.cost = amountOf(in.cost, QStringLiteral("成本价"));
    r.price = amountOf(in.price, QStringLiteral("非会员价"));
    r.memberPrice = amountOf(in.memberPrice, QStringLiteral("会员价格"));
    // A member price of 0, typed or left empty, is stored as the non-member price.
    if (r.memberPrice.isZero())
        r.memberPrice = r.price;
    r.baseCommission = amountOf(in.baseCommission, QStringLiteral("基准提成金额"));
    r.technicianCommission = amountOf(in.technicianCommission, QStringLiteral("技师提成金额"));
    r.assistantCommission = amountOf(in.assistantCommission, QStringLiteral("助理提成金额"));
    r.pointsNeeded = pointsOf(in.pointsNeeded, QStringLiteral("所需积分"));
    r.stock = quantityOf(in.stock, QStringLiteral("库存数量"));
    // A service never holds stock: whatever was typed is replaced by 0, a negative figure
    // included.
    if (r.kind == kService) {
        r.stock = Quantity();
    } else if (r.stock.isNegative()) {
        // Sales may take a product below zero; its form may keep that figure, but never type a new one.
        const bool unchanged =
            editingId != 0
            && Quantity::fromUnits(ScalarInteger(db, QStringLiteral("SELECT shuliang FROM sp WHERE id = :id"), {{":id", editingId}})) == r.stock;
        // A negative stock passes only when editing and equal to the stored shuliang, e.g. a
        // product sold down to -2 may be saved at -2 but not at -3; a new product never may.
        if (!unchanged)
            throw Refusal(QStringLiteral("库存数量不能为负数"));
    }
    // Any isjf other than 0, 2 included, is stored as 1, so the form never stores the
    // follow-the-category value.
    r.isjf = in.isjf == 0 ? 0 : 1;
    r.noDiscount = in.noDiscount;
    r.categoryKey = in.categoryKey.trimmed();

    const CategoryForest forest = loadCategoryForest(db);
    const Category *c = forest.find(r.categoryKey);
    if (!c)
        throw Refusal(QStringLiteral("该分类不存在，请刷新分类"));
    // Only leaf categories may hold products; a category with sub-categories is refused even
    // though it exists.
    if (forest.hasChildren(r.categoryKey))
        throw Refusal(QStringLiteral("不能选择\"全部分类\"或者有下层的分类，请选择其中的一类"));
    r.categoryName = c->name;

    // The barcode is compared trimmed on both sides and without letter case, while the untrimmed
    // text is what gets stored; an empty barcode is never checked.
    const QString code = r.barcode.trimmed();
    if (!code.isEmpty()) {
        // id <> :id keeps the product being edited from clashing with its own barcode.
        const qint64 clash = ScalarInteger(db,
                                           QStringLiteral("SELECT COUNT(*) FROM sp WHERE id <> :id AND ")
                                               + db.equalsNoCase(QStringLiteral("TRIM(xinghao)"), QStringLiteral(":b")),
                                           {{":id", editingId}, {":b", code}});
        if (clash > 0)
            throw Refusal(QStringLiteral("该条形码已经存在，不能重复添加"));
    }
    return r;
}

qint64 saveProduct(Database &db, qint64 id, const ProductInput &input)
{
    // saved keeps the given id for an update and takes the new row's id on insert.
    qint64 saved = id;
    runInTransaction(db, [&] {
        // Validation runs inside the transaction, so its reads of stock, categories and barcodes
        // share the transaction with the write below.
        const ProductRecord r = validateProduct(db, input, id);
        const Params p{{":mingcheng", r.name},
                       {":pinyin", r.pinyin},
                       {":danwei", r.unit},
                       {":guige", r.spec},
                       {":xinghao", r.barcode},
                       {":danjia", r.cost.toDb()},
                       {":shuliang", r.stock.toDb()},
                       {":xhjifen", r.pointsNeeded.toDb()},
                       {":xsjia", r.price.toDb()},
                       {":hyjia", r.memberPrice.toDb()},
                       {":jztc", r.baseCommission.toDb()},
                       {":jstc", r.technicianCommission.toDb()},
                       {":zltc", r.assistantCommission.toDb()},
                       {":splx", r.kind},
                       {":isjf", r.isjf},
                       {":leixing", r.categoryName},
                       {":spfl", r.categoryKey},
                       {":notzk", r.noDiscount ? 1 : 0}};
        if (id == 0) {
            saved = insertReturningId(db,
                                      QStringLiteral("INSERT INTO sp (mingcheng, pinyin, danwei, guige, xinghao, danjia, shuliang, "
                                                     "xhjifen, xsjia, hyjia, jztc, jstc, zltc, splx, isjf, leixing, spfl, notzk) "
                                                     "VALUES (:mingcheng, :pinyin, :danwei, :guige, :xinghao, :danjia, :shuliang, "
                                                     ":xhjifen, :xsjia, :hyjia, :jztc, :jstc, :zltc, :splx, :isjf, :leixing, :spfl, :notzk)"),
                                      p);
            WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("新增了商品信息：") + r.name);
        } else {
            Params q = p;
            q.insert(QStringLiteral(":id"), id);
            const int n = exec(db,
                               QStringLiteral("UPDATE sp SET mingcheng = :mingcheng, pinyin = :pinyin, danwei = :danwei, guige = :guige, "
                                              "xinghao = :xinghao, danjia = :danjia, shuliang = :shuliang, xhjifen = :xhjifen, "
                                              "xsjia = :xsjia, hyjia = :hyjia, jztc = :jztc, jstc = :jstc, zltc = :zltc, splx = :splx, "
                                              "isjf = :isjf, leixing = :leixing, spfl = :spfl, notzk = :notzk WHERE id = :id"),
                               q);
            // An update that touches no row means the product no longer exists; the Refusal comes
            // before the log row is written.
            if (n != 1)
                throw Refusal(QStringLiteral("该商品已不存在，请刷新列表"));
            WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("修改了商品信息：") + r.name);
        }
    });
    return saved;
}

void deleteProduct(Database &db, qint64 id)
{
    // Permission is checked before any of the usage queries run.
    if (!canDelete())
        throw Refusal(QStringLiteral("您没有对数据进行删除的权限"));
    runInTransaction(db, [&] {
        // Counts the rows of the given table whose spbianhao is this product; the table name is
        // one of the fixed literals below, placed into the SQL text.
        const auto used = [&](const char *table) {
            return ScalarInteger(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE spbianhao = :id").arg(QLatin1String(table)), {{":id", id}}) > 0;
        };
        // The tables are checked in a fixed order, and the first one in use decides the message.
        if (used("dhsp"))
            throw Refusal(QStringLiteral("在兑换商品中存在该商品的记录，不能删除"));
        if (used("xsc"))
            throw Refusal(QStringLiteral("在商品销售中存在记录，不能删除"));
        if (used("chongsp"))
            throw Refusal(QStringLiteral("在会员计次消费中，存在该商品，不能删除"));
        if (used("tempxsc"))
            throw Refusal(QStringLiteral("营业前台未结账的消费中存在该商品，不能删除"));
        // The name is read before the delete so the log row can still name the product afterwards.
        const QString name = ScalarText(db, QStringLiteral("SELECT mingcheng FROM sp WHERE id = :id"), {{":id", id}});
        // A delete that removes no row means the product is already gone; it is refused without a
        // log row.
        if (exec(db, QStringLiteral("DELETE FROM sp WHERE id = :id"), {{":id", id}}) != 1)
            throw Refusal(QStringLiteral("该商品已不存在，请刷新列表"));
        WriteOperationLog(db, QStringLiteral("基本操作"), QStringLiteral("删除了商品信息：") + name);
    });
}

SqlFilter productSearchFilter(const Database &db, const QString &typed)
{
    SqlFilter f;
    const QString t = typed.trimmed();
    // A blank search returns the filter as built, with empty condition and parameters.
    if (t.isEmpty())
        return f;
    f.condition = db.containsCondition(QStringLiteral("mingcheng"), QStringLiteral(":q")) + QStringLiteral(" OR ")
                  + db.containsCondition(QStringLiteral("pinyin"), QStringLiteral(":q")) + QStringLiteral(" OR ")
                  + db.containsCondition(QStringLiteral("xinghao"), QStringLiteral(":q"));
    // One parameter serves all three conditions; containsPattern builds it from the trimmed text.
    f.params.insert(QStringLiteral(":q"), Database::containsPattern(t));
    return f;
}

QString productListSelect(const Database &db)
{
    // COALESCE turns a missing cost or stock into 0, so jine is a figure rather than NULL for such
    // rows.
    return QStringLiteral("SELECT sp.*, ")
           + db.moneyExpr(db.priceTimesQuantity(QStringLiteral("COALESCE(danjia, 0)"), QStringLiteral("COALESCE(shuliang, 0)")))
           + QStringLiteral(" AS jine FROM sp");
}

QString productCaption(const IniStore &settings, const QString &column)
{
    static const QHash<QString, QString>
        defaults{{QStringLiteral("mingcheng"), QStringLiteral("商品名称")}, {QStringLiteral("danwei"), QStringLiteral("单位")},
                 {QStringLiteral("guige"), QStringLiteral("规格")},         {QStringLiteral("xinghao"), QStringLiteral("条形码")},
                 {QStringLiteral("danjia"), QStringLiteral("成本价")},      {QStringLiteral("shuliang"), QStringLiteral("库存数量")},
                 {QStringLiteral("jine"), QStringLiteral("金额")},          {QStringLiteral("xhjifen"), QStringLiteral("所需积分")},
                 {QStringLiteral("hyjia"), QStringLiteral("会员价格")},     {QStringLiteral("xsjia"), QStringLiteral("非会员价")},
                 {QStringLiteral("splx"), QStringLiteral("商品类型")},      {QStringLiteral("pinyin"), QStringLiteral("简拼")},
                 {QStringLiteral("jztc"), QStringLiteral("基准提成")},      {QStringLiteral("notzk"), QStringLiteral("该商品不允许打折")}};
    // Two captions are fixed; the others are settings of section sp.
    if (column == u"jztc" || column == u"notzk")
        return defaults.value(column);
    // Other columns read their caption from section sp, falling back to the built-in default, or
    // to the column name itself when there is none.
    return settings.readString(QStringLiteral("sp"), column, defaults.value(column, column));
}

QStringList productListFields(bool showCost)
{
    QStringList fields{QStringLiteral("mingcheng"), QStringLiteral("danwei"), QStringLiteral("guige"), QStringLiteral("xinghao")};
    // The cost and jine columns go in at fixed places, cost after the barcode and jine after the
    // stock, so hiding them keeps the other columns' order.
    if (showCost)
        fields << QStringLiteral("danjia");
    fields << QStringLiteral("shuliang");
    if (showCost)
        fields << QStringLiteral("jine");
    fields << QStringLiteral("xhjifen") << QStringLiteral("hyjia") << QStringLiteral("xsjia") << QStringLiteral("splx") << QStringLiteral("jztc")
           << QStringLiteral("notzk");
    return fields;
}

QStringList productUnits(const Database &db)
{
    QStringList units;
    // Empty and NULL units are left out; DISTINCT with ORDER BY gives each unit once, sorted.
    Query q(db, QStringLiteral("SELECT DISTINCT danwei FROM sp WHERE danwei IS NOT NULL AND danwei <> '' ORDER BY danwei"));
    q.exec();
    while (q.next())
        units << q.value(0).toString();
    return units;
}

std::optional<Money> costFromPercent(const QString &priceText, const QString &percentText)
{
    const auto percent = Rate::parse(percentText.trimmed(), 4, false);
    // The percent must parse with at most four decimals and not exceed 999; Rate::kScale scales
    // 999 to the rate's stored units.
    if (!percent || *percent > Rate::fromUnits(999 * Rate::kScale))
        return std::nullopt;
    // An unreadable or empty price counts as 0, so the result is a cost of 0 rather than nullopt.
    const Money price = Money::parse(priceText.trimmed(), 4, false).value_or(Money());
    // E.g. price 80 and percent 62.5 give 80 × 62.5 / 100 = 50, rounded to four places.
    return ExactProduct(price).timesPercent(*percent).rounded(4);
}

} // namespace hy
