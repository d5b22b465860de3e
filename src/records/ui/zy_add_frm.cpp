/*
 * Builds the staff add/edit dialog and moves one StaffRecord between its boxes and StaffService.
 * InitStaffEditor refills the department list, sets the title and copies either the given record
 * (mode 1) or an empty one into m_record and the boxes. confirm writes the boxes over a copy of
 * m_record, so fields the dialog doesn't show are carried into the save. It asks StaffService to
 * save the copy and stores it back in m_record only when the save was neither refused nor failed
 * with a DbError. Enter moves focus on instead of pressing a button, and finishing the name fills
 * the initials box.
 */
#include "records/ui/zy_add_frm.h"

#include "core/clock.h"
#include "core/dbfailure.h"
#include "core/pinyin.h"
#include "core/prompter.h"
#include "core/ui/datebox.h"
#include "core/ui/entermoveson.h"
#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// A named line edit limited to maxLength characters: 50 unless given, 20 for the two rate boxes.
QLineEdit *edit(QWidget *parent, const char *name, int maxLength = 50)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

Tzy_add_frm::Tzy_add_frm(Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("zy_add_frm"));
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("lblHeading"));
    m_heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    m_name = edit(this, "edtmingcheng");
    m_pinyin = edit(this, "edtpinyin");
    m_sex = new QComboBox(this);
    m_sex->setObjectName(QStringLiteral("cbbxingbie"));
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_department = new QComboBox(this);
    m_department->setObjectName(QStringLiteral("cbbbumen"));
    m_department->setEditable(true);
    m_department->setInsertPolicy(QComboBox::NoInsert);
    m_mobile = edit(this, "edtshouji");
    m_phone = edit(this, "edtdianhua");
    m_hired = new QDateEdit(this);
    acceptWrittenDates(m_hired);
    m_hired->setObjectName(QStringLiteral("dtpriqi"));
    m_hired->setCalendarPopup(true);
    m_hired->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    limitToColumn(m_name, QStringLiteral("zy"), QStringLiteral("mingcheng"));
    limitToColumn(m_pinyin, QStringLiteral("zy"), QStringLiteral("pinyin"));
    limitToColumn(m_department->lineEdit(), QStringLiteral("zy"), QStringLiteral("bumen"));
    limitToColumn(m_mobile, QStringLiteral("zy"), QStringLiteral("shouji"));
    limitToColumn(m_phone, QStringLiteral("zy"), QStringLiteral("dianhua"));
    m_stockedRate = edit(this, "edtticheng", 20);
    m_serviceRate = edit(this, "edtzyfwtc", 20);
    m_apprentice = new QCheckBox(QStringLiteral("是否小工"), this);
    m_apprentice->setObjectName(QStringLiteral("chkxiaogong"));
    auto *hint = new QLabel(QStringLiteral("（0.08代表按百分之八提成）"), this);
    hint->setObjectName(QStringLiteral("lblRateHint"));

    auto *grid = new QGridLayout;
    int row = 0;
    // Each call puts a right-aligned caption in column 0 and the widget in column 1 of the current
    // row, then advances the shared row counter.
    auto add = [&](const QString &caption, QWidget *w) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(w, row++, 1);
    };
    add(QStringLiteral("姓名："), m_name);
    add(QStringLiteral("简拼："), m_pinyin);
    add(QStringLiteral("性别："), m_sex);
    add(QStringLiteral("部门："), m_department);
    add(QStringLiteral("手机："), m_mobile);
    add(QStringLiteral("电话："), m_phone);
    add(QStringLiteral("入职日期："), m_hired);
    add(QStringLiteral("计库存商品提成比率："), m_stockedRate);
    add(QStringLiteral("不计库存商品提成比率："), m_serviceRate);
    // The rate hint and the apprentice check box sit under the fields in column 1, with no
    // caption.
    grid->addWidget(hint, row++, 1);
    grid->addWidget(m_apprentice, row++, 1);

    auto *buttons = new QHBoxLayout;
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "btnOK", OkCancelRow::Enter::Neither);
    auto *main = new QVBoxLayout(this);
    main->addWidget(m_heading);
    main->addLayout(grid);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Whenever editing of the name finishes, the initials are recomputed and overwrite anything
    // typed into 简拼.
    connect(m_name, &QLineEdit::editingFinished, this, [this] { m_pinyin->setText(PinyinInitials(m_name->text(), PinyinKind::Name)); });
    connect(ok, &QPushButton::clicked, this, &Tzy_add_frm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Leaves the dialog in add mode, so it is usable even if the caller never calls
    // InitStaffEditor.
    InitStaffEditor(0);
}

void Tzy_add_frm::InitStaffEditor(int mode, const StaffRecord &record)
{
    // Cleared first so repeated calls don't append the departments twice; a DbError leaves the
    // list empty while the box stays editable.
    m_department->clear();
    try {
        m_department->addItems(StaffService(m_db).departments());
    } catch (const DbError &) {
    }
    // Today's date is the hire date unless mode 1 supplies a valid one further down.
    m_hired->setDate(Clock::today());
    const QString title = mode == 1 ? QStringLiteral("修改职员") : QStringLiteral("增加职员");
    setWindowTitle(title);
    m_heading->setText(title);
    // Any mode other than 1 counts as add, and the record argument is then ignored.
    m_record = mode == 1 ? record : StaffRecord{};
    m_name->setText(m_record.name);
    m_pinyin->setText(m_record.pinyin);
    // findText gives -1 for an unknown or empty sex, and qMax falls back to index 0, 男.
    m_sex->setCurrentIndex(qMax(0, m_sex->findText(m_record.sex)));
    m_department->setCurrentText(m_record.department);
    m_mobile->setText(m_record.mobile);
    m_phone->setText(m_record.phone);
    if (mode == 1 && m_record.hired.isValid())
        m_hired->setDate(m_record.hired);
    m_stockedRate->setText(m_record.stockedRate);
    m_serviceRate->setText(m_record.serviceRate);
    m_apprentice->setChecked(m_record.apprentice);
}

void Tzy_add_frm::confirm()
{
    // Starting from m_record keeps the record's unshown fields in what is saved.
    StaffRecord r = m_record;
    r.name = m_name->text();
    r.pinyin = m_pinyin->text();
    r.sex = m_sex->currentText();
    r.department = m_department->currentText();
    r.mobile = m_mobile->text();
    r.phone = m_phone->text();
    r.hired = m_hired->date();
    r.stockedRate = m_stockedRate->text();
    r.serviceRate = m_serviceRate->text();
    r.apprentice = m_apprentice->isChecked();
    try {
        QString refusal;
        // Refused saves keep the dialog open: a missing name puts focus back in the name box, and
        // a text or rate refusal shows the reason save wrote into refusal.
        const StaffService::SaveResult saved = StaffService(m_db).save(r, &refusal);
        if (saved == StaffService::SaveResult::NameMissing) {
            prompt(QStringLiteral("职员姓名为必填项"));
            m_name->setFocus();
            return;
        }
        if (saved == StaffService::SaveResult::TextRefused || saved == StaffService::SaveResult::RateRefused)
            return prompt(refusal);
    } catch (const DbError &e) {
        // A DbError shows the failure and also leaves the dialog open with its values intact.
        showDbFailure(e, QStringLiteral("保存失败"));
        return;
    }
    // m_record changes only here, after a save that was not refused, so record() gives the caller
    // what was stored.
    m_record = r;
    accept();
}

void Tzy_add_frm::keyPressEvent(QKeyEvent *event)
{
    // Enter moves to the next field (on a button the application's keyboard flow presses it).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With no focused widget, the key is simply swallowed.
        if (QWidget *box = focusWidget())
            moveFocusOn(box);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hy
