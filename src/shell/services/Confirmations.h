#pragma once
// The questions asked before data is lost (a delete, changes discarded): each says what it is
// about and how many, and the answer that keeps the data (Cancel, No) is the default button.
#include "storage/ShellServices.h"

#include <QString>

namespace kv {

// The question, then, when given, what it is about on a line of its own (after an empty line,
// three blanks in; a long text by its first 119 characters and "…"). True for OK or Yes.
bool ConfirmLoss(const QString& question, const QString& what = QString(),
                 MessageButtons buttons = MessageButtons::OkCancel,
                 MessageIcon icon = MessageIcon::Exclamation);

// "Discard changes?" (Yes/No, No the default) about what the changes were made to. True for Yes.
bool ConfirmDiscard(const QString& what);

// The number and the noun: "1 task", "12 tasks", "0 tasks".
QString CountText(qint64 count, const QString& one, const QString& many);

} // namespace kv
