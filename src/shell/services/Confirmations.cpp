/*
 * Composes the text of a question about losing data, shows it through Shell() with the answer that
 * keeps the data as default, and reduces the reply to a bool; ConfirmDiscard is ConfirmLoss with a
 * fixed question and Yes/No buttons.
 */
#include "shell/services/Confirmations.h"

#include "storage/Wipe.h"
#include "texts/MessageTable.h"

namespace kv {
namespace {

constexpr int kDiscardMessage = 20;
// A subject or title may run to thousands of characters; the question names its beginning.
constexpr qsizetype kLongestNamed = 120;

QString Named(const QString& what)
{
    if (what.size() <= kLongestNamed)
        return what;
    // One place is kept for the ellipsis, so 121 characters become 119 plus "…". If the 119th is
    // the first half of a surrogate pair, it is dropped too, leaving 118.
    qsizetype length = kLongestNamed - 1;
    if (what.at(length - 1).isHighSurrogate())
        --length;
    return what.left(length) + QChar(0x2026);
}

} // namespace

bool ConfirmLoss(const QString& question, const QString& what, MessageButtons buttons,
                 MessageIcon icon)
{
    QString text = question;
    if (!what.isEmpty())
        text += QStringLiteral("\r\n\r\n   ") + Named(what);
    const bool yesNo = buttons == MessageButtons::YesNo;
    const MessageAnswer keep = yesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    // A reply other than Yes or Ok counts as keeping the data.
    const bool confirmed = Shell().ShowMessageWithDefault(text, buttons, icon, keep) ==
                           (yesNo ? MessageAnswer::Yes : MessageAnswer::Ok);
    // What the question names is a record's text.
    WipeString(text);
    return confirmed;
}

bool ConfirmDiscard(const QString& what)
{
    return ConfirmLoss(GetMessageText(kDiscardMessage), what, MessageButtons::YesNo,
                       MessageIcon::Question);
}

QString CountText(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace kv
