#pragma once
// Handing a web address, a mail address, a document or a phone number to the system. Each is
// a QUrl built from parts of a checked word, never a command line: web pages only by http or
// https, mail only to an address that IsValidEmailText accepts, dialling only digits (with an
// optional leading "+") through a tel: URL. All go through UiHooks().OpenUrl. A request the
// system cannot serve is reported in a message; the results are for tests and need not be
// inspected.
#include <QString>
#include <QVariant>

namespace kv {

// Opens "http://" followed by the address when it is a web address (IsValidWebText).
bool OpenWebAddress(const QVariant& address);

// Opens "mailto:" followed by the address when it is an e-mail address (IsValidEmailText,
// trimmed); otherwise message 164 and nothing opened.
bool SendMailTo(const QVariant& address);

// Opens a web page of the program's own (an absolute http or https URL); nothing else.
bool OpenWebDocument(const QString& target);

// Lets the user confirm or change the number in the standard input box (prompt message 357,
// with message 358 when the number begins with "+"; title message 359), then dials the digits
// of the answer. An empty number, an empty answer and Cancel end it.
void PromptAndDial(const QVariant& number, const QString& name);

// Asks the system to dial. Trailing blanks are dropped; nothing left: message 165. A number of
// anything but digits after an optional "+" is not dialled. name is the caller's label for the
// call, which a tel: request does not carry.
bool DialNumber(const QString& number, const QString& name);

} // namespace kv
