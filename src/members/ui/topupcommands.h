#pragma once

#include <QVector>

class QWidget;

namespace hy {

class MainWindowHost;

// Hooks the top-up screens into the main window: "会员充值(F7)" through the desk's hand-over (card needed,
// no password) and "充值方式及规则设置".
void installTopUpCommands(MainWindowHost &w);

// The entrances of other screens (the member list's "充值" and "批量充值"). Each tests the top-up right
// and the card-state guards itself, as the desk does, and returns whether the window ended with OK.
bool openMemberTopUp(qint64 memberId, QWidget *parent);
bool openBatchTopUp(const QVector<qint64> &memberIds, QWidget *parent);
// The bonus rule window, after the rights test of "充值方式及规则设置".
void openTopUpRules(QWidget *parent);

} // namespace hy
