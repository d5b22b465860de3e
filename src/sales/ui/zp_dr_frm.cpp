/*
 * Builds the goods import wizard's setup: the column fields from settings, the mapping check, and
 * a run step that imports the sheet with the category chosen before.
 */
#include "sales/ui/zp_dr_frm.h"

#include "core/datamodule.h"
#include "sales/goodsimport.h"

namespace hy {

namespace {

ImportWizard::Setup goodsSetup(Database &db, const QString &key, const QString &name)
{
    ImportWizard::Setup s;
    s.objectName = QStringLiteral("zp_dr_frm");
    s.caption = QStringLiteral("商品导入");
    s.fields = goodsImportFields(dm().settings());
    s.what = QStringLiteral("商品");
    s.checkMapping = checkGoodsMapping;
    // db is captured by reference and the key and name by copy, so the Database must outlive the
    // wizard.
    s.run = [&db, key, name](const SheetReader &sheet, const ImportMapping &mapping, const ImportProgress &progress) {
        return importGoods(db, sheet, mapping, key, name, progress);
    };
    return s;
}

} // namespace

Tzp_dr_frm::Tzp_dr_frm(Database &db, const QString &categoryKey, const QString &categoryName, QWidget *parent)
    : ImportWizard(goodsSetup(db, categoryKey, categoryName), parent)
{}

} // namespace hy
