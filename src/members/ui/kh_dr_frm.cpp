/*
 * Builds the member import wizard: memberSetup fills an ImportWizard::Setup with its captions,
 * import fields and callbacks, and the constructor hands that setup to ImportWizard. The card kind
 * check runs before a file is chosen, and the run callback imports the sheet with the card kind
 * fixed at construction.
 */
#include "members/ui/kh_dr_frm.h"

#include "core/datamodule.h"
#include "members/memberimport.h"

namespace hy {

namespace {

ImportWizard::Setup memberSetup(Database &db, qint64 id, const QString &name)
{
    ImportWizard::Setup s;
    s.objectName = QStringLiteral("kh_dr_frm");
    s.caption = QStringLiteral("客户导入");
    s.fields = memberImportFields(dm().settings());
    s.what = QStringLiteral("会员");
    s.beforeFile = [id] { return checkImportCardKind(id); };
    s.checkMapping = checkMemberMapping;
    // The database is captured by reference, so it must outlive the wizard; the card kind id and
    // name are captured as copies.
    s.run = [&db, id, name](const SheetReader &sheet, const ImportMapping &mapping, const ImportProgress &progress) {
        return importMembers(db, sheet, mapping, id, name, progress);
    };
    return s;
}

} // namespace

Tkh_dr_frm::Tkh_dr_frm(Database &db, qint64 cardKindId, const QString &cardKindName, QWidget *parent)
    : ImportWizard(memberSetup(db, cardKindId, cardKindName), parent)
{}

} // namespace hy
