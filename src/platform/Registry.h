#pragma once
// The program's registry values, kept in QSettings under organisation "Velmora", application
// "Kelvane". Value paths use "\" between key and value name ("Startup\MDI_Top"), as stored.
#include <QString>

namespace kv {

// The text of the value; the empty text when it is missing or cannot be read.
QString RegReadString(const QString& valuePath);
// Writes the value as text, creating its keys; failures are ignored.
void RegWriteString(const QString& valuePath, const QString& text);
// Removes the value; nothing when it is missing. Failures are ignored.
void RegDeleteValue(const QString& valuePath);

} // namespace kv
