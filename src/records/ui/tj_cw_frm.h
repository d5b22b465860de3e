#pragma once

#include "records/businesssummary.h"

#include <QDialog>
#include <QHash>

class QDateEdit;
class QGridLayout;
class QLabel;

namespace hy {

struct ReportData;

// "营业汇总": the takings of a range as figures in five groups and three totals, printed through report
// variables. Reads only.
class Ttj_cw_frm : public QDialog {
    Q_OBJECT
public:
    explicit Ttj_cw_frm(Database &db, QWidget *parent = nullptr);

    // "统计": every figure for the chosen range (also once when the window is shown).
    void RzBitBtn1Click();
    // "打印" / "设计" of report/8_营业额汇总.html; false when the template is missing.
    bool print();
    bool design();
    // SetSummaryReportVariables: the variables of the last "统计".
    ReportData reportData() const;

    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    // A figure's label by its object name ("cashSales", "grandTotal", ...).
    QLabel *figure(const QString &name) const { return m_labels.value(name); }
    const SummaryFigures &figures() const { return m_figures; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *addFigure(QGridLayout *grid, int row, const QString &caption, const QString &name);
    void showClock();

    Database &m_db;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QLabel *m_clock;
    QLabel *m_range;
    QHash<QString, QLabel *> m_labels;
    QStringList m_kindNames;
    SummaryFigures m_figures;
    bool m_shown = false;
};

} // namespace hy
