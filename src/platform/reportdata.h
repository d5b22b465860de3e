#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace hy {

// What a window hands a report: the variables of "[name]" fields and the rows of the repeated block. Apart
// from the report layer, which draws, so the rules can fill a report without linking Widgets.
struct ReportData {
    QHash<QString, QString> variables;
    QList<QHash<QString, QString>> rows;

    void setVariable(const QString &name, const QString &value) { variables.insert(name, value); }
    void addRow(const QHash<QString, QString> &row) { rows.append(row); }
};

} // namespace hy
