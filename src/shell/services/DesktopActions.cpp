/*
 * Turns addresses and phone numbers into QUrl objects and passes them to the UiHooks().OpenUrl
 * hook. The public functions check their text first and then go through Open, which alone calls
 * that hook. PromptAndDial reaches it by way of DialNumber, which checks the edited number again.
 * Hooks may be unset, so they are tested before use.
 */
#include "shell/services/DesktopActions.h"

#include "shell/services/AddressText.h"
#include "shell/services/UiHooks.h"
#include "texts/MessageTable.h"

#include <QRegularExpression>
#include <QUrl>

namespace kv {
namespace {

bool Open(const QUrl& url)
{
    // An invalid URL or an unset hook gives false without a message; only a refusal by the hook is
    // reported.
    if (!url.isValid() || !UiHooks().OpenUrl)
        return false;
    if (UiHooks().OpenUrl(url))
        return true;
    // The system has nothing to serve the request with (no browser, mail program or dialler):
    // the user is told, rather than left waiting for a window that never comes.
    if (UiHooks().ShowMessage)
        UiHooks().ShowMessage(QStringLiteral("The system could not open %1.")
                                  .arg(url.toDisplayString(QUrl::RemovePassword)));
    return false;
}

void Message(int id)
{
    if (UiHooks().ShowMessage)
        UiHooks().ShowMessage(GetMessageText(id));
}

} // namespace

bool OpenWebAddress(const QVariant& address)
{
    QString word = address.toString();
    if (!IsValidWebText(word))
        return false;
    // The first slash divides host from path: "host/a/b" gives "host" and "/a/b". Without one the
    // whole word is the host and the path stays empty.
    const qsizetype slash = word.indexOf(QLatin1Char('/'));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(slash < 0 ? word : word.left(slash), QUrl::StrictMode);
    if (slash >= 0)
        url.setPath(word.mid(slash), QUrl::StrictMode);
    return Open(url);
}

bool SendMailTo(const QVariant& address)
{
    QString mail = address.toString();
    if (!IsValidEmailText(mail)) {
        Message(164);
        return false;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(mail, QUrl::StrictMode);
    return Open(url);
}

bool OpenWebDocument(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return Open(url);
}

void PromptAndDial(const QVariant& number, const QString& name)
{
    const QString text = number.toString();
    if (text.isEmpty() || !UiHooks().InputBox)
        return;
    QString prompt = GetMessageText(357) + QLatin1Char(' ');
    if (text.startsWith(QLatin1Char('+')))
        prompt += GetMessageText(358);
    const auto answer = UiHooks().InputBox(prompt, GetMessageText(359), text);
    if (!answer || answer->isEmpty())
        return;
    // If DigitsOnly leaves nothing of the answer, DialNumber shows message 165.
    DialNumber(DigitsOnly(*answer), name);
}

bool DialNumber(const QString& number, const QString& /*name*/)
{
    QString trimmed = number;
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    if (trimmed.isEmpty()) {
        Message(165);
        return false;
    }
    // At least one digit is required, so "+" alone fails, as does "12 34" with its inner blank;
    // both return false without a message.
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9]+$"));
    if (!dialable.match(trimmed).hasMatch())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(trimmed, QUrl::StrictMode);
    return Open(url);
}

} // namespace kv
