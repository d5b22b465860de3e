/*
 * Keeps three process-wide registries: one opener per MemberTarget, a single member password
 * prompt and a single file opener. Each is a function-local static created on first use.
 * Registering replaces any earlier entry, and the open and ask functions look the entries up at
 * the moment they are called.
 */
#include "members/ui/memberhandover.h"

#include <QDesktopServices>
#include <QHash>
#include <QUrl>

namespace hy {

namespace {

QHash<int, MemberOpener> &openers()
{
    static QHash<int, MemberOpener> all;
    return all;
}

MemberPasswordPrompt &passwordPrompt()
{
    static MemberPasswordPrompt prompt;
    return prompt;
}

FileOpener &fileOpener()
{
    static FileOpener opener;
    return opener;
}

} // namespace

void registerMemberTarget(MemberTarget target, MemberOpener opener)
{
    // An empty opener removes the target, so hasMemberTarget then returns false for it.
    if (opener)
        openers().insert(int(target), std::move(opener));
    else
        openers().remove(int(target));
}

bool hasMemberTarget(MemberTarget target) { return openers().contains(int(target)); }

bool openMemberTarget(MemberTarget target, QWidget *parent, const MemberHandOver &handOver)
{
    const auto it = openers().constFind(int(target));
    // An unregistered target returns false without opening anything.
    return it != openers().constEnd() && (*it)(parent, handOver);
}

void registerMemberPasswordPrompt(MemberPasswordPrompt prompt) { passwordPrompt() = std::move(prompt); }

bool askMemberPassword(QWidget *parent, const MemberRecord &member)
{
    // A member without a password passes with no prompt. A member with a password is refused while
    // no prompt is registered.
    if (member.mm.isEmpty())
        return true;
    return passwordPrompt() && passwordPrompt()(parent, member);
}

void setFileOpener(FileOpener opener) { fileOpener() = std::move(opener); }

void openFileWithShell(const QString &path)
{
    // Without a registered opener, the path goes to QDesktopServices as a local file URL.
    if (fileOpener())
        fileOpener()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace hy
