/*
 * Edits one related person. The constructor builds the boxes, each limited to its hy_others column
 * width, and setPerson fills them and switches to the editing caption when an id exists. person()
 * lays the edited fields over the stored copy, so id, member and card number pass through
 * unchanged. The lunar label follows the date edit through a signal.
 */
#include "members/ui/frm_hyother_add.h"

#include "core/ui/okcancelrow.h"
#include "core/ui/textlimit.h"
#include "members/ui/lunardateedit.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hy {

Tfrm_hyother_add::Tfrm_hyother_add(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_hyother_add"));
    setWindowTitle(QStringLiteral("增加生日提醒"));
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(windowTitle(), this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold;"));
    layout->addWidget(m_title);
    auto *form = new QFormLayout;
    auto edit = [&](const char *name, const QString &caption, const char *column) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        limitToColumn(e, QStringLiteral("hy_others"), QString::fromLatin1(column));
        form->addRow(caption, e);
        return e;
    };
    m_cardno = edit("edtcardno", QStringLiteral("会员卡号："), "cardno");
    // The card number is shown but disabled, and person() never reads it back.
    m_cardno->setEnabled(false);
    m_name = edit("edtname", QStringLiteral("姓名："), "name");
    m_birthday = new LunarDateEdit(this);
    m_birthday->setObjectName(QStringLiteral("ChnCalendar1"));
    m_lunar = new QLabel(this);
    m_lunar->setObjectName(QStringLiteral("lblnl"));
    form->addRow(QStringLiteral("生日："), m_birthday);
    form->addRow(QString(), m_lunar);
    m_address = edit("edtdizhi", QStringLiteral("地址："), "dizhi");
    m_phone = edit("edtdianhua", QStringLiteral("电话："), "dianhua");
    m_description = edit("edtarea", QStringLiteral("描述："), "area");
    layout->addLayout(form);
    const auto [ok, cancel] = addOkCancelRow(this, layout, "btnOk", OkCancelRow::Enter::Ok);
    connect(ok, &QPushButton::clicked, this, &Tfrm_hyother_add::accept);
    connect(cancel, &QPushButton::clicked, this, &Tfrm_hyother_add::reject);
    connect(m_birthday, &LunarDateEdit::lunarTextChanged, m_lunar, &QLabel::setText);
}

void Tfrm_hyother_add::setPerson(const RelatedPerson &p)
{
    m_person = p;
    // An id of 0 counts as a new person and keeps the adding caption.
    if (p.id != 0) {
        setWindowTitle(QStringLiteral("修改生日提醒"));
        m_title->setText(windowTitle());
    }
    m_cardno->setText(p.cardno);
    m_name->setText(p.name);
    m_address->setText(p.dizhi);
    m_phone->setText(p.dianhua);
    m_description->setText(p.area);
    // An invalid birthday is shown as today.
    m_birthday->setDate(p.birthday.isValid() ? p.birthday : QDate::currentDate());
    // Set directly rather than through the lunarTextChanged connection.
    m_lunar->setText(m_birthday->lunarText());
}

RelatedPerson Tfrm_hyother_add::person() const
{
    RelatedPerson p = m_person;
    // Name and phone are trimmed; address and description are kept as typed.
    p.name = m_name->text().trimmed();
    p.dizhi = m_address->text();
    p.dianhua = m_phone->text().trimmed();
    p.area = m_description->text();
    p.birthday = m_birthday->date();
    return p;
}

} // namespace hy
