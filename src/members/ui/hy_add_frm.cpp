/*
 * Builds the add/edit member dialog: card data, contact and money fields, a photo and, for new
 * members, an optional range of card numbers. SetEditMode must run before the dialog is shown. It
 * fills the card kinds and staff, resets the dates and, when editing, loads the member into the
 * widgets. On OK, sBitBtn1Click gathers the widgets into a MemberForm and lets checkMemberForm
 * judge it. It then either refuses, with focus on the offending field, or hands the form to
 * updateMember or addMembers. After accept, m_resultId holds the saved member's id.
 */
#include "members/ui/hy_add_frm.h"
#include "core/ui/datebox.h"
#include "core/ui/entermoveson.h"
#include "core/ui/filedialogs.h"
#include "core/ui/okcancelrow.h"
#include "members/memberlist.h"
#include "members/ui/lunardateedit.h"

#include "core/dbfailure.h"
#include "core/ui/textlimit.h"

#include "core/clock.h"
#include "core/datamodule.h"
#include "core/helpers.h"
#include "core/password.h"
#include "core/prompter.h"
#include "members/memberhooks.h"
#include "members/memberlist.h"
#include "members/ui/memberphoto.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

namespace hy {

namespace {

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Every date box opens a calendar, shows year-month-day and is bounded to the years 1900 through
// 2099.
QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    acceptWrittenDates(d);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setMinimumDate(QDate(1900, 1, 1));
    d->setMaximumDate(QDate(2099, 12, 31));
    return d;
}

QString joinedMessages(const QStringList &texts)
{
    // A long batch could fail many times; the box names the first ones and the count.
    constexpr int kShown = 10;
    // mid clamps to the list length, so a short list comes back whole. With 25 texts, shown keeps
    // 10 and gains an eleventh line carrying the total of 25.
    QStringList shown = texts.mid(0, kShown);
    if (texts.size() > kShown)
        shown << QStringLiteral("……共%1条").arg(texts.size());
    return shown.join(u'\n');
}

} // namespace

// Only builds the widgets; the card kinds, staff and any member data come from SetEditMode.
Thy_add_frm::Thy_add_frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("hy_add_frm"));
    buildUi();
}

// Lays out and connects the widgets without touching the database. Captions given a key are
// recorded in m_captions, and applyCaptions at the end replaces their text from the settings.
void Thy_add_frm::buildUi()
{
    setStyleSheet(
        QStringLiteral("#hy_add_frm { background: #f4f7fb; }"
                       "#pnlTop { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2b6cb0, stop:1 #4299e1); }"
                       "#pnlTop QLabel { color: white; font-size: 20px; font-weight: bold; }"
                       "QGroupBox { font-weight: bold; border: 1px solid #c3d0e0; border-radius: 6px; margin-top: 10px; background: white; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: #2b6cb0; }"
                       "QLineEdit, QComboBox, QDateEdit { min-height: 26px; font-size: 14px; }"
                       "QLineEdit[readOnly=\"true\"] { background: #fff8dc; }"
                       "QLabel { font-size: 14px; }"
                       "QPushButton { min-height: 32px; min-width: 88px; font-size: 14px; }"
                       "#sBitBtn1 { background: #2b6cb0; color: white; border-radius: 4px; font-weight: bold; }"
                       "#imgPhoto { border: 1px dashed #9ab; background: #fafcff; color: #789; }"
                       "#lblnl, #lblyxrqHint { color: #a05a00; font-size: 12px; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 10);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setAutoFillBackground(true);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(18, 10, 18, 10);
    m_title = new QLabel(QStringLiteral("增加会员"), top);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    topLayout->addWidget(m_title);
    outer->addWidget(top);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(14, 6, 14, 0);
    body->setSpacing(12);
    outer->addLayout(body, 1);

    // Card and member data on the left, contact and money in the middle, the photo on the right.
    auto *cardBox = new QGroupBox(QStringLiteral("会员卡"), this);
    auto *cardGrid = new QGridLayout(cardBox);
    cardGrid->setVerticalSpacing(8);
    auto *contactBox = new QGroupBox(QStringLiteral("联系与储值"), this);
    auto *contactGrid = new QGridLayout(contactBox);
    contactGrid->setVerticalSpacing(8);

    // A keyed caption is named lbl plus its key and is renamed later from the settings. A keyless
    // caption keeps its fixed text and is named lbl plus its row, e.g. lbl5 for the valid-until
    // row of the card grid.
    auto caption = [this](QGridLayout *grid, int row, const QString &key, const QString &text) {
        auto *l = new QLabel(text, grid->parentWidget());
        l->setObjectName(QStringLiteral("lbl") + (key.isEmpty() ? QString::number(row) : key));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, 0);
        if (!key.isEmpty())
            m_captions.insert(key, l);
        return l;
    };

    m_cardno = lineEdit(cardBox, "edtcardno");
    m_name = lineEdit(cardBox, "edtmingcheng");
    limitToColumn(m_cardno, QStringLiteral("hy"), QStringLiteral("cardno"));
    limitToColumn(m_name, QStringLiteral("hy"), QStringLiteral("mingcheng"));
    m_kind = new QComboBox(cardBox);
    m_kind->setObjectName(QStringLiteral("cbbcardkind"));
    m_points = lineEdit(cardBox, "edtjifen");
    m_points->setText(QStringLiteral("0"));
    m_issued = dateEdit(cardBox, "dtpbkriqi");
    m_hasValidUntil = new QCheckBox(cardBox);
    m_hasValidUntil->setObjectName(QStringLiteral("ckbyxrq"));
    m_validUntil = dateEdit(cardBox, "dtpyxrq");
    m_birthday = new LunarDateEdit(cardBox);
    m_birthday->setObjectName(QStringLiteral("ChnCalendar1"));
    // Empty until the operator sets a date: a member saved without one has no birthday.
    m_lunar = new QLabel(cardBox);
    m_lunar->setObjectName(QStringLiteral("lblnl"));
    m_useLunar = new QCheckBox(QStringLiteral("启用农历生日"), cardBox);
    m_useLunar->setObjectName(QStringLiteral("ckb_cc"));
    // Lunar birthdays start enabled for a new member; edit mode overwrites this with the stored
    // iscc.
    m_useLunar->setChecked(true);
    m_password = lineEdit(cardBox, "edtmm");
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = lineEdit(cardBox, "edtsure");
    m_confirm->setEchoMode(QLineEdit::Password);
    m_read = new QPushButton(QStringLiteral("读卡"), cardBox);
    m_read->setObjectName(QStringLiteral("RzRapidFireButton1"));
    m_read->setMinimumWidth(60);

    // r advances once per grid row; the valid-until hint takes a row of its own with no caption.
    int r = 0;
    caption(cardGrid, r, QStringLiteral("cardno"), QString());
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(m_cardno, 1);
    cardRow->addWidget(m_read);
    cardGrid->addLayout(cardRow, r++, 1);
    caption(cardGrid, r, QStringLiteral("mingcheng"), QString());
    cardGrid->addWidget(m_name, r++, 1);
    caption(cardGrid, r, QStringLiteral("cardkind"), QString());
    cardGrid->addWidget(m_kind, r++, 1);
    caption(cardGrid, r, QStringLiteral("jifen"), QString());
    cardGrid->addWidget(m_points, r++, 1);
    caption(cardGrid, r, QStringLiteral("bkriqi"), QString());
    cardGrid->addWidget(m_issued, r++, 1);
    caption(cardGrid, r, QString(), QStringLiteral("有效期至："));
    auto *validRow = new QHBoxLayout;
    validRow->addWidget(m_hasValidUntil);
    validRow->addWidget(m_validUntil, 1);
    cardGrid->addLayout(validRow, r++, 1);
    auto *validHint = new QLabel(QStringLiteral("不填表示永久有效"), cardBox);
    validHint->setObjectName(QStringLiteral("lblyxrqHint"));
    cardGrid->addWidget(validHint, r++, 1);
    caption(cardGrid, r, QStringLiteral("buyfirst"), QString());
    cardGrid->addWidget(m_birthday, r++, 1);
    auto *lunarRow = new QHBoxLayout;
    lunarRow->addWidget(m_lunar, 1);
    lunarRow->addWidget(m_useLunar);
    cardGrid->addLayout(lunarRow, r++, 1);
    caption(cardGrid, r, QStringLiteral("mm"), QString());
    cardGrid->addWidget(m_password, r++, 1);
    caption(cardGrid, r, QStringLiteral("suremm"), QString());
    cardGrid->addWidget(m_confirm, r++, 1);
    cardGrid->setColumnStretch(1, 1);
    // The empty row after the last field takes the spare height, which keeps the fields packed at
    // the top of the box.
    cardGrid->setRowStretch(r, 1);

    m_phone = lineEdit(contactBox, "edtdianhua");
    m_address = lineEdit(contactBox, "edtdizhi");
    m_area = lineEdit(contactBox, "edtarea");
    limitToColumn(m_phone, QStringLiteral("hy"), QStringLiteral("dianhua"));
    limitToColumn(m_address, QStringLiteral("hy"), QStringLiteral("dizhi"));
    limitToColumn(m_area, QStringLiteral("hy"), QStringLiteral("area"));
    m_balance = lineEdit(contactBox, "edtye");
    // Nine characters fit the hinted maximum with two decimals, e.g. 999999.00.
    m_balance->setMaxLength(9);
    m_balance->setPlaceholderText(QStringLiteral("(0~999999)"));
    m_balance->setToolTip(QStringLiteral("(0~999999)"));
    m_balance->setText(QStringLiteral("0"));
    m_vouchers = lineEdit(contactBox, "edtDaiJQ");
    m_vouchers->setToolTip(QStringLiteral("(0~999999)"));
    m_vouchers->setText(QStringLiteral("0"));
    // The voucher balance is read-only in both modes, but its text still goes into MemberForm and
    // onto the receipt.
    m_vouchers->setReadOnly(true);
    m_staff = new QComboBox(contactBox);
    m_staff->setObjectName(QStringLiteral("cbbzyxm"));
    m_sex = new QComboBox(contactBox);
    m_sex->setObjectName(QStringLiteral("cbbpersonsex"));
    // Index 0 is the default; SetEditMode selects index 1 only for a stored 女.
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    auto *payBox = new QWidget(contactBox);
    payBox->setObjectName(QStringLiteral("rdgfkfs"));
    auto *payLayout = new QHBoxLayout(payBox);
    payLayout->setContentsMargins(0, 0, 0, 0);
    m_payCash = new QRadioButton(QStringLiteral("现金付款"), payBox);
    m_payCash->setObjectName(QStringLiteral("rbCash"));
    m_payCash->setChecked(true);
    m_payBank = new QRadioButton(QStringLiteral("银行卡结账"), payBox);
    m_payBank->setObjectName(QStringLiteral("rbBank"));
    payLayout->addWidget(m_payCash);
    payLayout->addWidget(m_payBank);
    payLayout->addStretch();

    r = 0;
    caption(contactGrid, r, QStringLiteral("dianhua"), QString());
    contactGrid->addWidget(m_phone, r++, 1);
    caption(contactGrid, r, QStringLiteral("dizhi"), QString());
    contactGrid->addWidget(m_address, r++, 1);
    caption(contactGrid, r, QStringLiteral("area"), QString());
    contactGrid->addWidget(m_area, r++, 1);
    caption(contactGrid, r, QString(), QStringLiteral("性别："));
    contactGrid->addWidget(m_sex, r++, 1);
    caption(contactGrid, r, QString(), QStringLiteral("会籍顾问："));
    contactGrid->addWidget(m_staff, r++, 1);
    caption(contactGrid, r, QStringLiteral("ye"), QString());
    contactGrid->addWidget(m_balance, r++, 1);
    caption(contactGrid, r, QString(), QStringLiteral("代金券余额："));
    contactGrid->addWidget(m_vouchers, r++, 1);
    caption(contactGrid, r, QString(), QStringLiteral("付款方式"));
    contactGrid->addWidget(payBox, r++, 1);
    contactGrid->setColumnStretch(1, 1);
    contactGrid->setRowStretch(r, 1);

    auto *photoBox = new QGroupBox(QStringLiteral("照片"), this);
    auto *photoLayout = new QVBoxLayout(photoBox);
    m_picture = new QLabel(QStringLiteral("无照片"), photoBox);
    m_picture->setObjectName(QStringLiteral("imgPhoto"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFixedSize(180, 220);
    auto *photoButton = new QPushButton(QStringLiteral("会员照片"), photoBox);
    photoButton->setObjectName(QStringLiteral("btnPhoto"));
    photoLayout->addWidget(m_picture, 0, Qt::AlignHCenter);
    photoLayout->addWidget(photoButton);
    photoLayout->addStretch();

    body->addWidget(cardBox, 5);
    body->addWidget(contactBox, 5);
    body->addWidget(photoBox, 0);

    m_batchPanel = new QGroupBox(QStringLiteral("批量办卡"), this);
    m_batchPanel->setObjectName(QStringLiteral("pnlBatch"));
    auto *batchLayout = new QHBoxLayout(m_batchPanel);
    m_batch = new QCheckBox(QStringLiteral("批量新增"), m_batchPanel);
    m_batch->setObjectName(QStringLiteral("ckbAddBatch"));
    m_batchStart = lineEdit(m_batchPanel, "edtBcardno");
    m_batchEnd = lineEdit(m_batchPanel, "edtEcardno");
    limitToColumn(m_batchStart, QStringLiteral("hy"), QStringLiteral("cardno"));
    limitToColumn(m_batchEnd, QStringLiteral("hy"), QStringLiteral("cardno"));
    m_batchStart->setEnabled(false);
    m_batchEnd->setEnabled(false);
    batchLayout->addWidget(m_batch);
    batchLayout->addSpacing(16);
    batchLayout->addWidget(new QLabel(QStringLiteral("起始会员卡号："), m_batchPanel));
    batchLayout->addWidget(m_batchStart, 1);
    batchLayout->addWidget(new QLabel(QStringLiteral("结束会员卡号："), m_batchPanel));
    batchLayout->addWidget(m_batchEnd, 1);
    auto *batchWrap = new QHBoxLayout;
    batchWrap->setContentsMargins(14, 0, 14, 0);
    batchWrap->addWidget(m_batchPanel);
    outer->addLayout(batchWrap);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 4, 14, 0);
    m_print = new QCheckBox(QStringLiteral("是否直接打印"), this);
    m_print->setObjectName(QStringLiteral("sCheckBox2"));
    auto *design = new QPushButton(QStringLiteral("打印设计"), this);
    design->setObjectName(QStringLiteral("btnDesign"));
    design->setAutoDefault(false);
    buttons->addWidget(m_print);
    buttons->addWidget(design);
    const auto [ok, cancel] = addOkCancelButtons(this, buttons, "sBitBtn1", OkCancelRow::Enter::Neither, "sBitBtn2");
    outer->addLayout(buttons);
    // Like the design button, these never become the default button when they take focus.
    for (QPushButton *b : {m_read, photoButton})
        b->setAutoDefault(false);

    connect(ok, &QPushButton::clicked, this, &Thy_add_frm::sBitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The receipt design gets the variables of whatever is currently typed, with the field's card
    // number.
    connect(design, &QPushButton::clicked, this, [this] { designCardIssueReceipt(this, receiptVariables(m_cardno->text())); });
    connect(m_read, &QPushButton::clicked, this, &Thy_add_frm::RzRapidFireButton1Click);
    connect(photoButton, &QPushButton::clicked, this, &Thy_add_frm::choosePhoto);
    // fillCardKinds blocks signals while it refills, so this only fires on later changes made by
    // the operator or by SetEditMode.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &Thy_add_frm::cardKindChanged);
    connect(m_birthday, &QDateEdit::dateChanged, this, &Thy_add_frm::updateLunarText);
    // The date box is usable only while the valid-until box is ticked. The call below disables it
    // at the start to match the unticked box.
    connect(m_hasValidUntil, &QCheckBox::toggled, m_validUntil, &QWidget::setEnabled);
    connect(m_batch, &QCheckBox::toggled, this, [this](bool on) {
        m_batchStart->setEnabled(on);
        m_batchEnd->setEnabled(on);
    });
    m_validUntil->setEnabled(false);
    // Without a card reader, the read button is hidden and the card number is typed in.
    m_read->setVisible(memberCardReaderEnabled());
    applyCaptions();
    resize(980, 600);
}

// Each keyed caption gets memberCaption's text for its key plus a full-width colon; keyless
// captions keep the text set in buildUi.
void Thy_add_frm::applyCaptions()
{
    IniStore &s = dm().settings();
    for (auto it = m_captions.cbegin(); it != m_captions.cend(); ++it)
        it.value()->setText(memberCaption(s, it.key()) + QStringLiteral("："));
}

// Rebuilds the card kind list: a walk-in entry with id 0 first, then each hycard row ordered by
// id. It leaves the index at -1, so gather reports cardKindId -1 until a kind is picked. No query
// error is caught here.
void Thy_add_frm::fillCardKinds()
{
    // Blocking signals keeps the clear and refill from running cardKindChanged on the way.
    m_kind->blockSignals(true);
    m_kind->clear();
    m_kind->addItem(QStringLiteral("非会员散客"), qint64(0));
    Query q(dm().db(), QStringLiteral("SELECT id, kaleixing FROM hycard ORDER BY id"));
    q.exec();
    while (q.next())
        m_kind->addItem(q.value(1).toString(), q.value(0).toLongLong());
    m_kind->setCurrentIndex(-1);
    m_kind->blockSignals(false);
}

// An empty entry with id 0 comes first and is selected, so a member without staff stores zyid 0
// and an empty zyxm. Names are read at the same indices as Ids.
void Thy_add_frm::fillStaff()
{
    m_staff->clear();
    m_staff->addItem(QString(), qint64(0));
    const TStaffList staff = LoadStaffList(dm().db());
    for (int i = 0; i < staff.Ids.size(); ++i)
        m_staff->addItem(staff.Names.at(i), staff.Ids.at(i).toLongLong());
    m_staff->setCurrentIndex(0);
}

// Mode 1 means edit; any other value means add. Defaults come first: today as the issue date, a
// year on as the valid-until date (used only if the box is ticked), no birthday, and refilled
// lists.
void Thy_add_frm::SetEditMode(int mode, qint64 memberId)
{
    m_edit = mode == 1;
    m_memberId = memberId;
    fillCardKinds();
    const QDateTime now = Clock::now();
    m_issued->setDate(now.date());
    m_validUntil->setDate(now.date().addYears(1));
    m_birthday->setChosenDate(QDate());
    fillStaff();
    const QString caption = m_edit ? QStringLiteral("修改会员") : QStringLiteral("增加会员");
    setWindowTitle(caption);
    m_title->setText(caption);
    m_batchPanel->setVisible(!m_edit);
    // Add mode only needs the lunar text and the balance lock brought in line with the defaults.
    if (!m_edit) {
        updateLunarText();
        cardKindChanged();
        return;
    }

    m_loaded = memberById(dm().db(), memberId);
    // A member that no longer exists leaves m_loaded empty; the dialog keeps its defaults, and
    // saveEdit then reports it and rejects.
    if (!m_loaded)
        return;
    const MemberRecord &m = *m_loaded;
    m_cardno->setText(m.cardno);
    // Read-only here as well as excluded from the read button, so the loaded number is the one
    // saved.
    m_cardno->setReadOnly(true);
    // The card number is not changed here (card replacement does that), so no card read either.
    m_read->setEnabled(false);
    m_name->setText(m.mingcheng);
    // findData gives -1 when the stored kind is no longer listed, which clears the selection so
    // the check can catch it.
    m_kind->setCurrentIndex(m_kind->findData(m.cardkindno));
    m_points->setText(m.jifen.toString());
    // Only valid stored dates replace the defaults set above; an empty valid-until leaves the box
    // unticked.
    if (m.bkriqi.isValid())
        m_issued->setDate(m.bkriqi.date());
    if (m.yxriqi.isValid()) {
        m_hasValidUntil->setChecked(true);
        m_validUntil->setDate(m.yxriqi);
    }
    m_phone->setText(m.dianhua);
    m_address->setText(m.dizhi);
    m_area->setText(m.area);
    m_birthday->setChosenDate(m.buyfirst.isValid() ? m.buyfirst.date() : QDate());
    m_balance->setText(m.ye.toString(2));
    // The balance is shown to two decimals and stays locked, because cardKindChanged returns early
    // in edit mode.
    m_balance->setReadOnly(true);
    m_useLunar->setChecked(m.iscc);
    m_vouchers->setText(m.DaiJQ.toString(2));
    const int staff = m_staff->findData(m.zyid);
    // A staff id that is not in the list falls back to the empty entry.
    m_staff->setCurrentIndex(staff < 0 ? 0 : staff);
    // Only an exact 女 changes the selection; any other value leaves index 0 on a fresh dialog.
    if (m.personsex == u"女")
        m_sex->setCurrentIndex(1);
    m_photo = loadMemberPhoto(dm().programDir(), m.id);
    // The loaded photo is not marked as changed, so saveEdit does not write it back.
    m_photoChanged = false;
    showPhoto();
    updateLunarText();
    // Without the batch panel the dialog needs less height.
    resize(width(), height() - m_batchPanel->sizeHint().height());
}

// In add mode, the walk-in entry (id 0) forces the balance to 0 and makes it read-only. A card
// kind, or no selection at index -1, makes it editable again and keeps its text. Edit mode leaves
// it as SetEditMode set it.
void Thy_add_frm::cardKindChanged()
{
    if (m_edit)
        return;
    const bool cardless = m_kind->currentIndex() >= 0 && m_kind->currentData().toLongLong() == 0;
    if (cardless)
        m_balance->setText(QStringLiteral("0"));
    m_balance->setReadOnly(cardless);
}

// Runs on every birthday change, so the lunar label always matches the chosen date.
void Thy_add_frm::updateLunarText() { m_lunar->setText(m_birthday->lunarText()); }

void Thy_add_frm::choosePhoto()
{
    const QString file =
        chooseOpenFile(this, QStringLiteral("会员照片"), QString(),
                       QStringLiteral("All (*.jpg *.jpeg *.bmp);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"));
    // An empty path leaves the current photo as it is.
    if (!file.isEmpty())
        loadPhotoFile(file);
}

// Returns whether the file loaded. On a null image it shows readPhotoFile's error text and keeps
// the previous photo; otherwise the new image replaces it and is marked for storing on save.
bool Thy_add_frm::loadPhotoFile(const QString &path)
{
    QString error;
    const QImage image = readPhotoFile(path, &error);
    if (image.isNull()) {
        prompt(error);
        return false;
    }
    m_photo = image;
    m_photoChanged = true;
    showPhoto();
    return true;
}

void Thy_add_frm::showPhoto()
{
    if (m_photo.isNull()) {
        m_picture->setPixmap(QPixmap());
        m_picture->setText(QStringLiteral("无照片"));
        return;
    }
    // The image is scaled into the fixed 180x220 label keeping its aspect ratio, so a 360x360
    // picture shows as 180x180.
    m_picture->setPixmap(QPixmap::fromImage(m_photo.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Every reader message is shown first. Only a successful read sets the number; a failed read
// clears the field only for a mifare card, and no card or no reader leaves it unchanged.
void Thy_add_frm::RzRapidFireButton1Click()
{
    if (m_edit)
        return; // the saved card number stays; a read would only show another card's
    const MemberCardRead read = readMemberCard();
    for (const QString &m : read.messages)
        prompt(m);
    switch (read.status) {
    case MemberCardRead::Status::Read:
        m_cardno->setText(read.number);
        break;
    case MemberCardRead::Status::Failed:
        if (read.mifare)
            m_cardno->clear();
        break;
    case MemberCardRead::Status::NoCard:
    case MemberCardRead::Status::NoReader:
        break;
    }
}

// Copies the widget state into a MemberForm without judging it. No selected kind gives cardKindId
// -1 and an empty kind name, while the walk-in entry gives 0.
MemberForm Thy_add_frm::gather() const
{
    MemberForm f;
    f.cardno = m_cardno->text();
    f.mingcheng = m_name->text();
    f.cardKindId = m_kind->currentIndex() < 0 ? -1 : m_kind->currentData().toLongLong();
    f.cardKindName = m_kind->currentIndex() < 0 ? QString() : m_kind->currentText();
    f.jifen = m_points->text();
    // Editing keeps the stored time of day with the chosen date. Adding, or a stored date that is
    // not valid, takes the clock's current time instead.
    const QTime time = m_edit && m_loaded && m_loaded->bkriqi.isValid() ? m_loaded->bkriqi.time() : Clock::now().time();
    f.bkriqi = QDateTime(m_issued->date(), time);
    // An unticked box yields a null date, which the hint on the form presents as permanently
    // valid.
    f.yxriqi = m_hasValidUntil->isChecked() ? m_validUntil->date() : QDate();
    f.buyfirst = m_birthday->chosenDate();
    f.iscc = m_useLunar->isChecked();
    f.password = m_password->text();
    f.confirm = m_confirm->text();
    f.dianhua = m_phone->text();
    f.dizhi = m_address->text();
    f.area = m_area->text();
    f.ye = m_balance->text();
    f.daiJQ = m_vouchers->text();
    f.zyid = m_staff->currentData().toLongLong();
    f.zyxm = f.zyid == 0 ? QString() : m_staff->currentText();
    f.personsex = m_sex->currentText();
    // The payment is stored as the caption of the chosen radio button.
    f.payment = m_payBank->isChecked() ? m_payBank->text() : m_payCash->text();
    // Edit mode never reports a batch, even if the hidden box was ticked.
    f.batch = !m_edit && m_batch->isChecked();
    f.batchStart = m_batchStart->text();
    f.batchEnd = m_batchEnd->text();
    return f;
}

// Shows the message, applies the clears the check asks for, then focuses the widget for
// check.field; MemberField::None leaves focus where it is. Unticking valid-until also disables its
// date box through the toggled connection.
void Thy_add_frm::refuse(const MemberCheck &check)
{
    prompt(check.message);
    if (check.clearPasswords) {
        m_password->clear();
        m_confirm->clear();
    }
    if (check.clearValidUntil)
        m_hasValidUntil->setChecked(false);
    QWidget *focus = nullptr;
    switch (check.field) {
    case MemberField::CardNo:
        focus = m_cardno;
        break;
    case MemberField::Name:
        focus = m_name;
        break;
    case MemberField::CardKind:
        focus = m_kind;
        break;
    case MemberField::Password:
        focus = m_password;
        break;
    case MemberField::ValidUntil:
        focus = m_hasValidUntil;
        break;
    case MemberField::Birthday:
        focus = m_birthday;
        break;
    case MemberField::Phone:
        focus = m_phone;
        break;
    case MemberField::Address:
        focus = m_address;
        break;
    case MemberField::Area:
        focus = m_area;
        break;
    case MemberField::Balance:
        focus = m_balance;
        break;
    case MemberField::Vouchers:
        focus = m_vouchers;
        break;
    case MemberField::BatchStart:
        focus = m_batchStart;
        break;
    case MemberField::BatchEnd:
        focus = m_batchEnd;
        break;
    case MemberField::Points:
        focus = m_points;
        break;
    case MemberField::None:
        break;
    }
    if (focus)
        focus->setFocus();
}

void Thy_add_frm::sBitBtn1Click()
{
    // In a batch, the first number is copied into the card field before gathering, so the form's
    // cardno equals batchStart when it is checked.
    if (!m_edit && m_batch->isChecked())
        m_cardno->setText(m_batchStart->text());
    const MemberForm form = gather();
    const MemberCheck check = checkMemberForm(form, m_edit);
    if (!check.ok()) {
        refuse(check);
        return;
    }
    if (m_edit)
        saveEdit(form);
    else
        saveAdd(form);
}

// A database or password-hash failure keeps the dialog open with the typed data. Once the row is
// updated, a newly chosen photo is stored; a failure there is only reported, and the dialog still
// accepts.
void Thy_add_frm::saveEdit(const MemberForm &form)
{
    if (!m_loaded) {
        prompt(QStringLiteral("该会员已不存在"));
        reject();
        return;
    }
    try {
        updateMember(dm().db(), *m_loaded, form);
    } catch (const DbError &e) {
        showDbFailure(e);
        return;
    } catch (const PasswordHashError &e) {
        Prompter::instance().error(QString::fromUtf8(e.what()));
        return;
    }
    m_resultId = m_loaded->id;
    // A loaded photo that was not replaced is not stored again.
    if (m_photoChanged && !m_photo.isNull()) {
        try {
            storeMemberPhoto(dm().programDir(), m_loaded->id, m_photo);
        } catch (const std::exception &e) {
            Prompter::instance().error(failureText(e));
        }
    }
    accept();
}

// The card number is passed in by the caller; every other value is read from the widgets at call
// time.
ReportVariables Thy_add_frm::receiptVariables(const QString &cardno) const
{
    return {{QStringLiteral("会员卡号"), cardno},
            {QStringLiteral("会员名称"), m_name->text()},
            {QStringLiteral("会员地址"), m_address->text()},
            {QStringLiteral("会员电话"), m_phone->text()},
            {QStringLiteral("办卡日期"), m_issued->date().toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("描述"), m_area->text()},
            {QStringLiteral("会籍顾问"), m_staff->currentText()},
            {QStringLiteral("代金券余额"), m_vouchers->text()},
            {QStringLiteral("储值卡余额"), m_balance->text()},
            {QStringLiteral("卡类型"), m_kind->currentText()}};
}

// Hands the form to addMembers with two callbacks: after, run with each stored member's id and
// card number, and onProgress, set only for a batch of more than one number. A refusal in the
// report stops here with focus on the card number. Otherwise failures, after errors and duplicates
// are shown, and the last new id becomes m_resultId.
void Thy_add_frm::saveAdd(const MemberForm &form)
{
    // Receipts are printed only for a single add with the print box ticked.
    const bool printReceipt = !form.batch && m_print->isChecked();
    const bool photo = !m_photo.isNull();
    auto after = [&](qint64 id, const QString &cardno) {
        m_cardno->setText(cardno);
        // A receipt that cannot be printed still leaves the member its photo.
        std::exception_ptr printFailure;
        if (printReceipt) {
            try {
                printCardIssueReceipt(receiptVariables(cardno));
            } catch (...) {
                printFailure = std::current_exception();
            }
        }
        // A photo storing error, or the print failure rethrown after it, leaves after() for its
        // caller.
        if (photo)
            storeMemberPhoto(dm().programDir(), id, m_photo);
        if (printFailure)
            std::rethrow_exception(printFailure);
    };

    std::unique_ptr<QProgressDialog> progress;
    AddProgress onProgress;
    if (form.batch) {
        BatchNumbers numbers;
        parseBatch(form.batchStart, form.batchEnd, &numbers);
        // A single number needs no progress box.
        if (numbers.count() > 1) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("正在批量新增会员……"), QStringLiteral("取消"), 0, 1000, this);
            progress->setObjectName(QStringLiteral("prgBatch"));
            progress->setWindowTitle(QStringLiteral("批量新增"));
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(400);
            // Scales done into 0..1000, e.g. 3 of 8 numbers gives 375. processEvents keeps the
            // cancel button responsive, and the callback returns false once it has been pressed.
            onProgress = [&, total = numbers.count()](qint64 done, qint64) {
                progress->setValue(int(done * 1000 / total));
                progress->setLabelText(QStringLiteral("正在批量新增会员：%1 / %2").arg(done).arg(total));
                QApplication::processEvents();
                return !progress->wasCanceled();
            };
        }
    }

    const AddReport report = addMembers(dm().db(), form, after, onProgress);
    // The progress box closes before any message box appears.
    progress.reset();
    if (!report.refusal.isEmpty()) {
        prompt(report.refusal);
        m_cardno->setFocus();
        return;
    }
    // Each list shows at most ten entries plus the total, via joinedMessages.
    if (!report.failures.isEmpty())
        prompt(joinedMessages(report.failures));
    if (!report.afterErrors.isEmpty())
        Prompter::instance().error(joinedMessages(report.afterErrors));
    if (!report.duplicatesMessage.isEmpty())
        prompt(report.duplicatesMessage);
    if (!report.ids.isEmpty())
        m_resultId = report.ids.last();
    // A single member that could not be stored keeps its typed data for another try.
    if (!form.batch && report.ids.isEmpty())
        return;
    accept();
}

void Thy_add_frm::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on to the next box, as at the counter's keyboard; on a button the application's keyboard
    // flow presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QWidget *box = focusWidget())
            moveFocusOn(box);
        return;
    }
    // Other keys, Escape among them, keep QDialog's handling.
    QDialog::keyPressEvent(event);
}

} // namespace hy
