#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace hy {

class Database;

// "其它事件提醒": one reminder of the shop's own, once on a date, weekly on chosen weekdays or monthly on a day.
class Tother_hytixing_frm : public QDialog {
    Q_OBJECT
public:
    explicit Tother_hytixing_frm(Database &db, QWidget *parent = nullptr);

    void lookUpCard();      // "查询"
    void accept() override; // "确定"

private:
    void modeChanged(int mode);

    Database &m_db;
    QLineEdit *m_typedCard, *m_name, *m_cardno, *m_title;
    QComboBox *m_mode;
    QGroupBox *m_group;
    QStackedWidget *m_pages;
    QDateEdit *m_date;
    QList<QCheckBox *> m_weekdays;
    QComboBox *m_monthDay;
    QPlainTextEdit *m_details;
};

} // namespace hy
