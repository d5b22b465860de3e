#pragma once

#include "core/precision.h"
#include "records/viewerquery.h"

namespace hy {

class Database;

// The statements of the sales records: the sale heads, a sale's lines and the sold lines, counted top-ups
// and package gifts of "销售详情".

// A sale line's amount in SQL (a money value): the stored xsc.jine, or for lines stored without one the
// line dialog's rule on the stored factors (折上折: both; else a category factor other than 0 and 1; else the
// member factor), cut as the shop's truncation says.
QString saleLineAmountSql(const Database &db, const PrecisionSetting &truncation, const QString &line = QStringLiteral("xsc"));

// "会员消费查看": heads of the range (returns included, with negative amounts), member and staff names.
ViewerQuerySpec saleHeadsQuery();
// The lines of one head, bound as :key.
QString saleLinesSql(const Database &db, const PrecisionSetting &truncation);
// "销售详情": every sold line, counted top-up ("会员充次") and package gift of the range, one row each
// (identical lines stay two rows), with gross profit = amount − cost × quantity.
ViewerQuerySpec saleDetailQuery(const Database &db, const PrecisionSetting &truncation);

} // namespace hy
