#pragma once

#include "core/db.h"
#include "core/ui/dialogrunner.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace hy {

class HyGrid;
class SqlListModel;

// "事件提醒": the birthdays of the coming days (members and their related persons), which can be handed to
// the SMS tool, and the shop's other reminders.
class Thytixing_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thytixing_frm(Database &db, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    HyGrid *birthdays() const { return m_birthdays; }
    HyGrid *reminders() const { return m_reminders; }
    QSpinBox *daysBox() const { return m_days; }

    void searchBirthdays(); // "查找"
    void sendSms();         // "发送短信"
    void showDue();         // "当日提醒"
    void showAll();         // "全部提醒"
    void deleteReminder();  // "删除提醒"
    void addReminder();     // "添加提醒"
    // The phones of the listed birthdays, in list order, empty ones included.
    QStringList listedPhones() const;

    // Runs the reminder form (tests replace it).
    DialogRunner dialogRunner;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openReminders(const QString &where, const Params &params);
    void showDetails();

    Database &m_db;
    bool m_sized = false;
    QTabWidget *m_tabs;
    QSpinBox *m_days;
    QPushButton *m_sms;
    SqlListModel *m_birthdayModel;
    SqlListModel *m_reminderModel;
    HyGrid *m_birthdays;
    HyGrid *m_reminders;
    QPlainTextEdit *m_details;
    QString m_lastWhere;
    Params m_lastParams;
};

} // namespace hy
