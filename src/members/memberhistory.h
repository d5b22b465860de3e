#pragma once

#include "core/listmodel.h"

namespace hy {

// The member desk's history lists of one member (memberId 0: every list empty).
void loadMemberSales(SqlListModel &model, qint64 memberId);   // sales and returns, newest first
void loadSaleLines(SqlListModel &model, qint64 saleId);       // the lines of one sale
void loadStoredGoods(SqlListModel &model, qint64 memberId);   // remaining counted uses per product
void loadCountedTopUps(SqlListModel &model, qint64 memberId); // counted uses bought
void loadCountedUses(SqlListModel &model, qint64 memberId);   // counted uses consumed

} // namespace hy
