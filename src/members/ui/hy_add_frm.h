#pragma once

#include "members/membersave.h"
#include "members/ui/memberdevices.h"

#include <QHash>

#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace hy {

class LunarDateEdit;

// The member add and edit dialog: one member, a batch of numbered cards, or the member the list shows.
class Thy_add_frm : public QDialog {
    Q_OBJECT
public:
    explicit Thy_add_frm(QWidget *parent = nullptr);

    // 0 add ("增加会员"), 1 edit ("修改会员") of the member with this id. Called before the dialog is shown.
    void SetEditMode(int mode, qint64 memberId = 0);
    bool editMode() const { return m_edit; }
    // The member the list should show afterwards: the last one added, or the one edited (0 when none).
    qint64 resultMemberId() const { return m_resultId; }

    // "会员照片": loads the chosen picture file into the picture box; an unreadable file is refused and the
    // box keeps what it showed.
    bool loadPhotoFile(const QString &path);
    bool hasPhoto() const { return !m_photo.isNull(); }

public slots:
    void sBitBtn1Click();           // "确定"
    void RzRapidFireButton1Click(); // "读卡"

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void fillCardKinds();
    void fillStaff();
    void applyCaptions();
    void cardKindChanged();
    void updateLunarText();
    void choosePhoto();
    void showPhoto();
    MemberForm gather() const;
    void refuse(const MemberCheck &check);
    void saveEdit(const MemberForm &form);
    void saveAdd(const MemberForm &form);
    ReportVariables receiptVariables(const QString &cardno) const;

    bool m_edit = false;
    qint64 m_memberId = 0;
    qint64 m_resultId = 0;
    std::optional<MemberRecord> m_loaded;
    QImage m_photo;
    bool m_photoChanged = false;

    QLabel *m_title = nullptr;
    QLineEdit *m_cardno = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_kind = nullptr;
    QLineEdit *m_points = nullptr;
    QDateEdit *m_issued = nullptr;
    QCheckBox *m_hasValidUntil = nullptr;
    QDateEdit *m_validUntil = nullptr;
    LunarDateEdit *m_birthday = nullptr;
    QLabel *m_lunar = nullptr;
    QCheckBox *m_useLunar = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_area = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_vouchers = nullptr;
    QComboBox *m_staff = nullptr;
    QComboBox *m_sex = nullptr;
    QRadioButton *m_payCash = nullptr;
    QRadioButton *m_payBank = nullptr;
    QLabel *m_picture = nullptr;
    QGroupBox *m_batchPanel = nullptr;
    QCheckBox *m_batch = nullptr;
    QLineEdit *m_batchStart = nullptr;
    QLineEdit *m_batchEnd = nullptr;
    QCheckBox *m_print = nullptr;
    QPushButton *m_read = nullptr;
    QHash<QString, QLabel *> m_captions;
};

} // namespace hy
