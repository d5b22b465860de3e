/*
 * Builds the widgets the card reader windows share and returns pointers to the ones callers read
 * or connect. Every widget is parented to the window, so the window owns it. Close and cancel are
 * connected to reject here, and the other buttons are left for the caller to connect. The driver
 * boxes turn a stored ReaderDriver into combo-box selections, and chosen() turns the current
 * selection back into a ReaderDriver. Initialising this file's statics also registers a busy
 * cursor that is shown while a card call keeps a window waiting.
 */
#include "members/ui/cardwindowparts.h"

#include "members/cardworker.h"
#include "platform/cardreader/pcscreader.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace hy {

namespace {

// The busy cursor while a card call keeps a window waiting, on every screen that reads or writes cards.
const bool g_cardWaitCursor = [] {
    // The callback gets true when a wait begins and false when it ends. Qt stacks override
    // cursors, so each begin must be matched by exactly one end or the busy cursor stays.
    setCardWaitIndicator([](bool begin) {
        if (begin)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
    // The value exists only so the lambda runs at static initialisation; nothing reads it.
    return true;
}();

// The object name is what findChild lookups on the window match against.
QPushButton *rowButton(QDialog *window, QHBoxLayout *row, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, window);
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
    return b;
}

} // namespace

// "新卡" starts checked. Both radios are children of the same group box, so Qt makes them exclusive
// with each other only.
CardNumberBoxes addCardNumberBoxes(QDialog *window, QVBoxLayout *layout)
{
    CardNumberBoxes made;
    auto *choice = new QGroupBox(window);
    choice->setObjectName(QStringLiteral("RadioGroup1"));
    auto *choiceRow = new QHBoxLayout(choice);
    made.newCard = new QRadioButton(QStringLiteral("新卡"), choice);
    made.newCard->setObjectName(QStringLiteral("rbNewCard"));
    made.newCard->setChecked(true);
    made.issuedCard = new QRadioButton(QStringLiteral("已发售的卡"), choice);
    made.issuedCard->setObjectName(QStringLiteral("rbIssuedCard"));
    choiceRow->addWidget(made.newCard);
    choiceRow->addWidget(made.issuedCard);
    layout->addWidget(choice);

    // The form has no parent until addLayout, which hands it to the layout.
    auto *form = new QFormLayout;
    made.newNumber = new QLineEdit(window);
    made.newNumber->setObjectName(QStringLiteral("edtNewCardNo"));
    form->addRow(QStringLiteral("新卡号："), made.newNumber);
    made.number = new QLineEdit(window);
    made.number->setObjectName(QStringLiteral("edtCardNo"));
    form->addRow(QStringLiteral("卡号："), made.number);
    layout->addLayout(form);
    return made;
}

// Only close is connected here; the caller must connect write and read.
CardNumberButtons addCardNumberButtons(QDialog *window, QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    CardNumberButtons made;
    made.write = rowButton(window, row, QStringLiteral("4、写入卡号"), "btnWriteCardNo");
    made.read = rowButton(window, row, QStringLiteral("5、读出卡号"), "btnReadCardNo");
    QPushButton *close = rowButton(window, row, QStringLiteral("关闭"), "btnClose");
    layout->addLayout(row);
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::reject);
    return made;
}

// Only cancel is connected here; the caller must connect save and readWrite.
CardSettingButtons addCardSettingButtons(QDialog *window, QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    CardSettingButtons made;
    made.save = rowButton(window, row, QStringLiteral("保存"), "btnSave");
    QPushButton *cancel = rowButton(window, row, QStringLiteral("取消"), "btnCancel");
    made.readWrite = rowButton(window, row, QStringLiteral("读写卡"), "btnReadWrite");
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
    return made;
}

// Driver item order matters: index 0 is simulated and 1 is PC/SC, which the initial selection and
// the enabling lambda both rely on. chosen() goes by item data instead.
ReaderDriverBoxes addReaderDriverBoxes(QDialog *window, QFormLayout *form, const ReaderDriver &stored)
{
    ReaderDriverBoxes made;
    made.driver = new QComboBox(window);
    made.driver->setObjectName(QStringLiteral("cbbqudong"));
    made.driver->addItem(QStringLiteral("模拟读卡器"), cardsetting::kDriverSimulated);
    made.driver->addItem(QStringLiteral("PC/SC读卡器"), cardsetting::kDriverPcsc);
    made.driver->setCurrentIndex(stored.pcsc ? 1 : 0);
    form->addRow(QStringLiteral("读卡驱动："), made.driver);

    made.reader = new QComboBox(window);
    made.reader->setObjectName(QStringLiteral("cbbduka"));
    // This first item carries an empty string as data, so choosing it stores no reader name.
    made.reader->addItem(QStringLiteral("按通信端口"), QString());
    // Readers are stored by their stable name, so plugging them in another order keeps the choice.
    const QStringList listed = pcscReaderNames();
    const QStringList storedNames = storedPcscReaderNames(listed);
    // The loop reads storedNames at each index of listed, so both lists must have the same length.
    for (qsizetype i = 0; i < listed.size(); ++i)
        made.reader->addItem(listed.at(i), storedNames.at(i));
    // An empty stored name skips the lookup. Otherwise a listed match uses that reader's stored
    // name, and a negative index falls back to stablePcscReaderName of the stored text.
    const int storedIndex = stored.pcscReader.isEmpty() ? -1 : pcscReaderIndex(listed, stored.pcscReader);
    const QString chosen = storedIndex >= 0 ? storedNames.at(storedIndex) : stablePcscReaderName(stored.pcscReader);
    // A reader chosen before stays chosen while it is unplugged.
    if (!chosen.isEmpty() && made.reader->findData(chosen) < 0)
        made.reader->addItem(chosen, chosen);
    // std::max turns a not-found -1 into the first item, "按通信端口".
    made.reader->setCurrentIndex(std::max(0, made.reader->findData(chosen)));
    // The reader box is usable only under PC/SC. The connection below keeps it in step as the
    // driver index changes to or from 1.
    made.reader->setEnabled(stored.pcsc);
    form->addRow(QStringLiteral("PC/SC读卡器："), made.reader);
    QObject::connect(made.driver, &QComboBox::currentIndexChanged, made.reader,
                     [reader = made.reader](int index) { reader->setEnabled(index == 1); });
    return made;
}

ReaderDriver ReaderDriverBoxes::chosen() const
{
    ReaderDriver d;
    // The reader name is kept only for PC/SC, so a simulated driver always returns an empty
    // reader.
    d.pcsc = driver->currentData().toString() == cardsetting::kDriverPcsc;
    d.pcscReader = d.pcsc ? reader->currentData().toString() : QString();
    return d;
}

// wrap decides whether long text breaks across lines or stays on one line.
void addCardSettingNote(QDialog *window, QVBoxLayout *layout, const QString &text, bool wrap)
{
    auto *status = new QLabel(text, window);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setWordWrap(wrap);
    status->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(status);
}

} // namespace hy
