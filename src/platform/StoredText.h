#pragma once
// What a text becomes in its stored form (ByteString.h: one Windows-1252 byte per character),
// for the code that must tell the user before a character is lost, and for the search, which
// matches a query the way it would have been stored. Defined beside the code page in
// ByteString.cpp.
#include <QString>
#include <QStringList>

namespace kv {

// The text as it reads back once stored: each character without a Windows-1252 form is '?'.
QString StoredText(const QString& text);
// The characters of the text that have no Windows-1252 form, each once, in the order they first
// occur; a character outside the Basic Multilingual Plane is one entry of two code units.
QStringList UnstorableCharacters(const QString& text);

} // namespace kv
