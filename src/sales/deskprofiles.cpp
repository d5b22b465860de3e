// The route profiles of the front desk's ticket checkout and of the quick-sale page: what each writes
// through the one sale engine (salecommit.cpp).
#include "sales/salecommit.h"

namespace hy {

const RouteProfile &RouteProfile::frontDesk()
{
    static const RouteProfile p = [] {
        RouteProfile r;
        r.route = SaleRoute::FrontDesk;
        // No spec, model, custom texts or opening time: the checkout dialog has none of them.
        r.headColumns = {"hycardno", "hymingcheng", "hybianhao", "state", "cpbianhao", "jine",  "jifen", "buyriqi",
                         "yhjine",   "zytc",        "KeHZDH",    "zyid",  "FaXPhoto",  "KeHPJ", "LeiJJF"};
        r.checkoutColumns = {"hybianhao", "hycardno", "xsid",        "yhkkh",     "jzlx",     "xfjine",   "gkzhifu",  "zhaoling",
                             "chuzhika",  "xianjine", "daijinequan", "xinyongka", "zdingyi1", "zdingyi2", "zdingyi3", "YuFJinE"};
        // The amount, both factors and 折上折 go with each line, so the records show what was charged.
        r.lineColumns = {"pid",    "spbianhao", "danjia", "shuliang", "zhekou", "Flzhekou", "jine",  "DoubleZK",
                         "avgjia", "zyid",      "zytc",   "zyid2",    "zytc2",  "zyid3",    "zytc3", "kcbd"};
        r.accumulatedPoints = false;
        r.upgradeCardKind = false;
        r.stockSign = -1;
        // A ticket line may hold a quantity of 0 (the line dialog takes it).
        r.positiveQuantities = false;
        // The ticket's commissions arrive as they are to be stored for the payment chosen.
        r.factorFollowsPayment = false;
        // Due is 应收, charged is 实收 (应收 − 优惠 − 预付).
        r.dueIsHeadAmount = false;
        r.negativeChargeAllowed = true;
        return r;
    }();
    return p;
}

const RouteProfile &RouteProfile::quickSale()
{
    static const RouteProfile p = [] {
        RouteProfile r;
        r.route = SaleRoute::QuickSale;
        r.headColumns = {"hycardno", "hymingcheng", "hybianhao", "state",    "cpbianhao", "cpguige", "cpxinghao",  "other1",
                         "other2",   "other3",      "other4",    "jine",     "jifen",     "buyriqi", "instalriqi", "yhjine",
                         "zytc",     "KeHZDH",      "zyid",      "FaXPhoto", "KeHPJ",     "LeiJJF"};
        r.checkoutColumns = {"hybianhao", "hycardno", "xsid",        "yhkkh",     "jzlx",     "xfjine",   "gkzhifu", "zhaoling",
                             "chuzhika",  "xianjine", "daijinequan", "xinyongka", "zdingyi1", "zdingyi2", "zdingyi3"};
        r.lineColumns = {"pid",    "spbianhao", "danjia", "shuliang", "zhekou", "Flzhekou", "jine",  "DoubleZK",
                         "avgjia", "zyid",      "zytc",   "zyid2",    "zytc2",  "zyid3",    "zytc3", "kcbd"};
        r.accumulatedPoints = true;
        r.upgradeCardKind = true;
        r.stockSign = -1;
        r.positiveQuantities = true;
        // The quick sale never takes the card-checkout factor.
        r.factorFollowsPayment = false;
        r.dueIsHeadAmount = true;
        return r;
    }();
    return p;
}

} // namespace hy
