#pragma once

#include "core/db.h"

#include <functional>

namespace hy {

class MemberPickPanel;
struct MemberLookupQuery;

// What a sale page does with the hits of a member search.
struct MemberSearchSteps {
    std::function<void(qint64 memberId)> one; // the only hit (the pick list is hidden first)
    std::function<void()> several;            // the pick list is to be placed and shown
    std::function<void(const DbError &)> failed;
};

// The member search of the quick sale and the front desk: the hits of query() fill the pick list; none hides it
// and says "没有查找到该客户", one hides it and goes to steps.one, several go to steps.several. A database failure
// (of the search or of steps.one) goes to steps.failed.
void searchMembers(MemberPickPanel &panel, const std::function<MemberLookupQuery()> &query, const MemberSearchSteps &steps);

} // namespace hy
