#pragma once
// The copies of a text that Qt keeps where its public interface does not reach: a document's
// character store, which keeps every character ever put into the document, and the copy of its
// text a laid-out block or layout keeps. Only Qt's private headers reach them, and those change
// between Qt's versions: the build reaches them when a configure check finds the headers with
// the members used here, and reaches nothing otherwise. The wipes of shown texts then overwrite
// what the public interface hands out and leave these copies to Qt.
#include <QList>
#include <QString>

class QTextDocument;
class QTextLayout;

namespace kv {

// Whether this build reaches the copies below.
bool ReachesQtTextStores();

// Adds the document's character store and the text each of its laid-out blocks keeps to texts.
void TakeQtDocumentStores(const QTextDocument& document, QList<QString>& texts);

// Adds the copy of its text the layout laid its lines out from to texts.
void TakeQtLayoutStore(const QTextLayout& layout, QList<QString>& texts);

} // namespace kv
