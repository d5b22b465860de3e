#pragma once

#include "core/ui/importwizard.h"

namespace hy {

class Database;

// The goods import "商品导入": every imported product gets the category chosen before (key and name).
class Tzp_dr_frm : public ImportWizard {
    Q_OBJECT
public:
    Tzp_dr_frm(Database &db, const QString &categoryKey, const QString &categoryName, QWidget *parent = nullptr);
};

} // namespace hy
