#pragma once

#include "members/reminders.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace hy {

class LunarDateEdit;

// The related-person editor "增加生日提醒" / "修改生日提醒": the member's card number (disabled), the person's
// name, birthday (with its lunar date), address, phone and description.
class Tfrm_hyother_add : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_hyother_add(QWidget *parent = nullptr);

    // Fills the boxes; an editing caption when the person exists already.
    void setPerson(const RelatedPerson &person);
    // The person as edited (id, member and card number as given).
    RelatedPerson person() const;

private:
    RelatedPerson m_person;
    QLabel *m_title;
    QLineEdit *m_cardno, *m_name, *m_address, *m_phone, *m_description;
    LunarDateEdit *m_birthday;
    QLabel *m_lunar;
};

} // namespace hy
