#pragma once

#include "core/ui/importwizard.h"

namespace hy {

class Database;

// The member import "客户导入": every imported member gets the card kind picked before.
class Tkh_dr_frm : public ImportWizard {
    Q_OBJECT
public:
    Tkh_dr_frm(Database &db, qint64 cardKindId, const QString &cardKindName, QWidget *parent = nullptr);
};

} // namespace hy
