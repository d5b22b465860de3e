#pragma once

#include "members/memberdesk.h"

#include <QDialog>

#include <optional>

class QLineEdit;

namespace hy {

class HyGrid;
class SqlListModel;

// "选择要转入的会员": picks the member who receives a balance transfer.
class Thy_selected_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thy_selected_frm(QWidget *parent = nullptr);

    // "查找": members with a card whose name, card number or pinyin initials contain the typed text.
    void search();
    // A double click: the guards in their order, then OK on the row.
    void pickRow(int row);
    const std::optional<MemberRecord> &picked() const { return m_picked; }
    HyGrid *grid() const { return m_grid; }

private:
    QLineEdit *m_text;
    HyGrid *m_grid;
    SqlListModel *m_model;
    std::optional<MemberRecord> m_picked;
};

} // namespace hy
