#pragma once

#include <QDialog>

class QTreeWidget;

namespace hy {

class Database;

// The card-kind picker "请选择要导入会员的卡类型" of the member import: a tree "卡类型" with "非会员散客" and the
// card kinds; "确认" takes a card kind, "放弃" cancels.
class Th_hy_fenlei : public QDialog {
    Q_OBJECT
public:
    explicit Th_hy_fenlei(Database &db, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    // The picked card kind after OK.
    qint64 cardKindId() const { return m_id; }
    QString cardKindName() const { return m_name; }

    void accept() override;

private:
    QTreeWidget *m_tree;
    qint64 m_id = 0;
    QString m_name;
};

} // namespace hy
