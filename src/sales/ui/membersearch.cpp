/*
 * Runs one member search through the pick panel and hands the outcome, by hit count, to the
 * caller's steps.
 */
#include "sales/ui/membersearch.h"

#include "core/prompter.h"
#include "core/ui/memberpickpanel.h"
#include "members/memberdesk.h"

namespace hy {

void searchMembers(MemberPickPanel &panel, const std::function<MemberLookupQuery()> &query, const MemberSearchSteps &steps)
{
    try {
        const MemberLookupQuery hits = query();
        panel.setQuery(hits.sql, hits.params);
        if (panel.isEmpty()) {
            panel.hide();
            prompt(QStringLiteral("没有查找到该客户"));
            return;
        }
        if (panel.hasOneHit()) {
            const qint64 id = panel.idAt(0);
            panel.hide();
            steps.one(id);
            return;
        }
    } catch (const DbError &e) {
        return steps.failed(e);
    }
    // steps.several runs outside the try, so a database error it throws is not routed to
    // steps.failed, unlike one from the search or steps.one.
    steps.several();
}

} // namespace hy
