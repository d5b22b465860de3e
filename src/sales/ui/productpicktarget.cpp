/*
 * Implements the three pick targets the product picker calls back into, and each ignores a pick
 * whose product cannot be loaded. ReturnProductTarget only records the id and closes the picker.
 * The two draft targets run a line dialog and write the accepted line into the shared SaleDraft,
 * either in place or appended. They then refresh their SaleDraftModel so the picker's panel shows
 * the change, and keep the picker open. SaleDraftPickTarget::pickerCancelled trims back to the
 * InitialLineCount that pickerShown recorded, so pickerShown must run first.
 */
#include "sales/ui/productpicktarget.h"

#include "core/datamodule.h"
#include "core/db.h"
#include "core/prompter.h"
#include "sales/productinfo.h"
#include "sales/customerreturn.h"
#include "sales/pricing.h"
#include "sales/ui/khth_xz_frm.h"
#include "sales/ui/xs_xz_frm.h"

namespace hy {

ProductPickTarget::Result ReturnProductTarget::productPicked(qint64 productId, QWidget *)
{
    const auto product = loadProduct(m_db, productId);
    if (!product)
        return Result::Stay;
    // The stock question is skipped for services and when askStock is false. A stock of 0.5 (below
    // one whole unit) asks, and any answer but yes keeps the picker open without recording a pick.
    if (m_askStock && !product->isService() && product->stock < Quantity::fromWhole(1) && !askDefaultNo(QStringLiteral("库存数量不足，是否继续")))
        return Result::Stay;
    m_picked = productId;
    return Result::Close;
}

// The column set follows the draft's route at construction: a Return draft gets the return columns
// and any other route gets the sale columns.
SaleDraftPickTarget::SaleDraftPickTarget(Database &db, SaleDraft &draft, const QString &linesSection)
    : m_db(db), m_draft(draft),
      m_model(draft, draft.route == SaleRoute::Return ? SaleDraftModel::Columns::Return : SaleDraftModel::Columns::Sale, dm().settings()),
      m_section(linesSection)
{}

ProductPickTarget::Result SaleDraftPickTarget::productPicked(qint64 productId, QWidget *picker)
{
    const auto product = loadProduct(m_db, productId);
    if (!product)
        return Result::Stay;
    Txs_xz_frm dialog(m_db, picker);
    dialog.GoodsId = productId;
    // Only the member sale has the dialog check stock.
    dialog.CheckStock = m_draft.route == SaleRoute::MemberSale;
    // The line's factor is the card checkout factor only when factorApplies; otherwise Rate::one()
    // leaves prices as they are. RouteCardFactor always carries the draft's factor.
    dialog.CardCheckoutFactor = m_draft.factorApplies ? m_draft.cardCheckoutFactor : Rate::one();
    dialog.RouteCardFactor = m_draft.cardCheckoutFactor;
    const int existing = m_draft.indexOfProduct(productId);
    if (existing >= 0)
        dialog.presetFromLine(m_draft.lines[existing]);
    else
        dialog.presetNew(dialogPreset(m_draft.route, *product, m_draft.rules));
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return Result::Stay;
    // The line is rebuilt from the product and then filled by the dialog. An existing line is
    // replaced only when accumulate() is true; otherwise a second line for the same product is
    // appended.
    SaleLine line = lineFromProduct(*product);
    dialog.writeTo(line);
    if (existing >= 0 && dialog.accumulate())
        m_draft.lines[existing] = line;
    else
        m_draft.lines << line;
    m_model.refresh();
    // Stay keeps the picker open for further picks after each line is written.
    return Result::Stay;
}

ReturnLinePickTarget::ReturnLinePickTarget(Database &db, SaleDraft &draft)
    : m_db(db), m_draft(draft), m_model(draft, SaleDraftModel::Columns::Return, dm().settings())
{}

ProductPickTarget::Result ReturnLinePickTarget::productPicked(qint64 productId, QWidget *picker)
{
    const auto product = loadProduct(m_db, productId);
    if (!product)
        return Result::Stay;
    Tkhth_xz_frm dialog(m_draft.truncation, picker);
    const int existing = m_draft.indexOfProduct(productId);
    if (existing >= 0) {
        const SaleLine &l = m_draft.lines[existing];
        dialog.setExplanation(QStringLiteral("该商品已经存在，请选择要修改的内容"), true);
        // An existing line supplies its price, member factor and quantity, but the category factor
        // is always the product's current one.
        dialog.setValues(l.price, product->categoryFactor(), l.memberFactor, l.quantity);
    } else {
        const LinePreset p = dialogPreset(SaleRoute::Return, *product, m_draft.rules);
        dialog.setExplanation(QStringLiteral("请确认该商品的信息"), false);
        dialog.setValues(p.price, product->categoryFactor(), p.memberFactor, p.quantity);
    }
    if (runDialog(dialogRunner, dialog) != QDialog::Accepted)
        return Result::Stay;
    // Starting from the stored line keeps any fields that setReturnLine does not set; a new
    // product starts from the rules' return line.
    SaleLine line = existing >= 0 ? m_draft.lines[existing] : returnLine(*product, m_draft.rules);
    setReturnLine(line, dialog.price(), dialog.quantity(), dialog.discount());
    // Unlike the sale target, an existing return line is always replaced rather than duplicated.
    if (existing >= 0)
        m_draft.lines[existing] = line;
    else
        m_draft.lines << line;
    m_model.refresh();
    return Result::Stay;
}

bool SaleDraftPickTarget::pickerCancelled()
{
    // Only the member sale trims. With 3 lines when the picker was shown and 5 now, resize(3)
    // drops the two added lines, but edits made in place to the first three stay.
    if (m_draft.route == SaleRoute::MemberSale && m_draft.lines.size() > InitialLineCount) {
        m_draft.lines.resize(InitialLineCount);
        m_model.refresh();
    }
    // Cancelling always closes the picker, whatever the route.
    return true;
}

} // namespace hy
