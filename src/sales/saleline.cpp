/*
 * Builds a SaleLine from a product by copying its id, texts, type, price, cost, base commission
 * and points data. Quantity, both factors, amount, double discount and the staff slots keep the
 * SaleLine defaults.
 */
#include "sales/saleline.h"

#include "sales/productinfo.h"

namespace hy {

bool SaleLine::isService() const { return type == kService; }

SaleLine lineFromProduct(const ProductInfo &product)
{
    SaleLine line;
    line.productId = product.id;
    line.name = product.name;
    line.unit = product.unit;
    line.spec = product.spec;
    line.type = product.type;
    line.price = product.price;
    line.cost = product.cost;
    line.baseCommission = product.baseCommission;
    line.earnsPoints = product.earnsPoints();
    line.categoryStandard = product.categoryStandard;
    line.categoryRule = product.categoryRule;
    return line;
}

} // namespace hy
