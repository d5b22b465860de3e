#pragma once

#include "core/ui/dialogrunner.h"

#include <QDialog>

namespace hy {

class Database;
class HyGrid;
class SqlListModel;

// "会员管理生日提醒": the persons related to one member (family members, for example), whose birthdays are
// reminded with the members' own.
class Tfrm_hyothers : public QDialog {
    Q_OBJECT
public:
    Tfrm_hyothers(Database &db, qint64 memberId, const QString &cardno, QWidget *parent = nullptr);

    HyGrid *grid() const { return m_grid; }
    void addPerson();    // "新增"
    void editPerson();   // "修改"
    void deletePerson(); // "删除"

    // Runs the editor (tests replace it).
    DialogRunner dialogRunner;

private:
    void reload();

    Database &m_db;
    qint64 m_memberId;
    QString m_cardno;
    SqlListModel *m_model;
    HyGrid *m_grid;
};

} // namespace hy
