#pragma once
// The classifiers of words in address and confidential boxes. A letter is "A" to "Z" or "a" to
// "z" and a digit "0" to "9", nothing else (accented letters are neither). The four tests trim
// leading and trailing blanks (only blanks) off the caller's text first; an empty text fails.
#include <QChar>
#include <QString>

namespace kv {

// Digits pass when mode < 1, letters when mode > -1; so mode -1 accepts digits only, 0 digits
// and letters, 1 letters only. Every other character fails.
bool IsAlphaNumChar(QChar c, int mode);

// An e-mail address: first and last character a letter or digit; the others letters, digits,
// "-", "@", "." or "_"; none of ".@", "@@", "@." and ".."; an "@" with a "." somewhere after it.
bool IsValidEmailText(QString& text);

// A web address: begins with "www." in any case; first and last character a letter or digit;
// the others letters, digits, "_", "-", "." or "/"; none of "..", "-.", ".-" and "--"; at least
// two dots.
bool IsValidWebText(QString& text);

// Not empty, and only digits and blanks.
bool IsAlphaNumText(QString& text);

// A phone number: begins with a digit, "+" or "("; ends with a digit (a one-character text is
// judged by its first character only); the others digits, blanks, "/", "-", "(" or ")"; no "--";
// no ")" before the first "(", and no "(" without a ")".
bool IsValidPhoneText(QString& text);

// The text with only its digits.
QString DigitsOnly(const QString& text);
// The text without blanks.
QString RemoveBlanks(const QString& text);

// The e-mail address around the first "@" of a text, in lower case (the local part of letters,
// digits, ".", "_" and "-"; the domain of letters, digits, "." and "-"; one final "." dropped),
// when it begins with a letter, has a letter after the "@", and ends in a label of two to four
// letters; the empty text otherwise.
QString CheckEmailPattern(const QString& text);

} // namespace kv
