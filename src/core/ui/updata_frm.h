#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace hy {

class Database;
class IniStore;

// The upgrade wizard "升级数据库": a page of advice, then the log of the upgrade run by "开始升级".
class Tupdata_frm : public QDialog {
    Q_OBJECT
public:
    Tupdata_frm(Database &db, IniStore *settings, QWidget *parent = nullptr);

    void startUpgrade(); // Button1 "开始升级"

private:
    void next();

    Database &m_db;
    IniStore *m_settings;
    QStackedWidget *m_pages;
    QPlainTextEdit *m_log;
    QPushButton *m_next;
};

} // namespace hy
