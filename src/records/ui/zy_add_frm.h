#pragma once

#include "records/staff.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace hy {

class Database;

// The staff editor: "增加职员" (mode 0) or "修改职员" (mode 1) of one staff member.
class Tzy_add_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tzy_add_frm(Database &db, QWidget *parent = nullptr);

    // InitStaffEditor: mode 0 adds, mode 1 edits the given record.
    void InitStaffEditor(int mode, const StaffRecord &record = {});
    // The saved record (its id once added).
    const StaffRecord &record() const { return m_record; }

private:
    void confirm();
    void keyPressEvent(QKeyEvent *event) override;

    Database &m_db;
    StaffRecord m_record;
    QLabel *m_heading;
    QLineEdit *m_name;
    QLineEdit *m_pinyin;
    QComboBox *m_sex;
    QComboBox *m_department;
    QLineEdit *m_mobile;
    QLineEdit *m_phone;
    QDateEdit *m_hired;
    QLineEdit *m_stockedRate;
    QLineEdit *m_serviceRate;
    QCheckBox *m_apprentice;
};

} // namespace hy
