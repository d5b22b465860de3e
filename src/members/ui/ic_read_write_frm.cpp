#include "members/ui/ic_read_write_frm.h"

#include "core/prompter.h"
#include "members/cardissue.h"
#include "members/cardreader.h"
#include "members/ui/cardwindowkeys.h"
#include "platform/cardreader/readerapi.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hy {

TIC_read_write_frm::TIC_read_write_frm(int handle, const QString &passwordSetting, QWidget *parent)
    : QDialog(parent), m_handle(handle), m_passwordSetting(passwordSetting)
{
    setObjectName(QStringLiteral("IC_read_write_frm"));
    setWindowTitle(QStringLiteral("读写IC卡"));

    auto *outer = new QVBoxLayout(this);
    auto *choice = new QGroupBox(this);
    choice->setObjectName(QStringLiteral("RadioGroup1"));
    auto *choiceRow = new QHBoxLayout(choice);
    m_newCard = new QRadioButton(QStringLiteral("新卡"), choice);
    m_newCard->setObjectName(QStringLiteral("rbNewCard"));
    m_newCard->setChecked(true);
    m_issuedCard = new QRadioButton(QStringLiteral("已发售的卡"), choice);
    m_issuedCard->setObjectName(QStringLiteral("rbIssuedCard"));
    choiceRow->addWidget(m_newCard);
    choiceRow->addWidget(m_issuedCard);
    outer->addWidget(choice);

    auto *form = new QFormLayout;
    m_newNumber = new QLineEdit(this);
    m_newNumber->setObjectName(QStringLiteral("edtNewCardNo"));
    form->addRow(QStringLiteral("新卡号："), m_newNumber);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("edtCardNo"));
    form->addRow(QStringLiteral("卡号："), m_number);
    outer->addLayout(form);

    auto *buttons = new QHBoxLayout;
    auto *write = new QPushButton(QStringLiteral("4、写入卡号"), this);
    write->setObjectName(QStringLiteral("btnWriteCardNo"));
    auto *read = new QPushButton(QStringLiteral("5、读出卡号"), this);
    read->setObjectName(QStringLiteral("btnReadCardNo"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(write);
    buttons->addWidget(read);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    connect(write, &QPushButton::clicked, this, &TIC_read_write_frm::writeCardNumber);
    connect(read, &QPushButton::clicked, this, &TIC_read_write_frm::readCardNumber);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    useButtonOnlyEnter(this);
    setFixedWidth(380);
}

TIC_read_write_frm::~TIC_read_write_frm()
{
    closeReader();
}

void TIC_read_write_frm::done(int result)
{
    closeReader();
    QDialog::done(result);
}

void TIC_read_write_frm::closeReader()
{
    if (m_handle > 0)
        sle4442Reader().ic_exit(m_handle);
    m_handle = 0;
}

void TIC_read_write_frm::writeCardNumber()
{
    const CardIssue kind = m_newCard->isChecked() ? CardIssue::NewCard : CardIssue::IssuedCard;
    const CardWrite w = WriteIcCardNumber(m_handle, m_newNumber->text(), kind, m_passwordSetting);
    for (const QString &message : w.messages)
        prompt(message);
}

void TIC_read_write_frm::readCardNumber()
{
    const CardNumberRead r = ReadIcCardNumberOnReader(m_handle, m_passwordSetting);
    if (r.isRead())
        m_number->setText(r.number);
    for (const QString &message : r.messages)
        prompt(message);
}

} // namespace hy
