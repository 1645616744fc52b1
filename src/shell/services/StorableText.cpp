/*
 * Collects the texts a dialog is about to store and, with the user's consent, replaces the
 * characters that storage would lose. A dialog registers its boxes, strings and read/write pairs,
 * then calls Confirm, which reads them all, asks a single question when something would be lost
 * and writes back only after Yes. Only pointers and functions are kept, so whatever is registered
 * must still exist when Confirm or LostCharacters runs. Both read the texts afresh, so the same
 * object can be asked again after more typing.
 */
#include "shell/services/StorableText.h"

#include "platform/StoredText.h"
#include "shell/services/TextBoxAccess.h"
#include "storage/ShellServices.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kv {
namespace {

// A reference to no text box gives the empty text.
QString BoxText(const TextBoxRef& box)
{
    if (box.line)
        return box.line->text();
    if (box.plain)
        return box.plain->toPlainText();
    return box.rich ? box.rich->toPlainText() : QString();
}

void SetBoxText(const TextBoxRef& box, const QString& text)
{
    if (box.line)
        box.line->setText(text);
    else if (box.plain)
        box.plain->setPlainText(text);
    else if (box.rich)
        box.rich->setPlainText(text);
}

// Skips characters already listed, so repeated calls with one list name each character once, in
// the order first met.
void Collect(const QString& text, QStringList& into)
{
    for (const QString& character : UnstorableCharacters(text))
        if (!into.contains(character))
            into << character;
}

} // namespace

StorableTextCheck& StorableTextCheck::Box(QWidget* box)
{
    if (box)
        boxes_ << box;
    return *this;
}

StorableTextCheck& StorableTextCheck::Text(QString* text)
{
    if (text)
        texts_.push_back(text);
    return *this;
}

StorableTextCheck& StorableTextCheck::Entry(std::function<QString()> read,
                                            std::function<void(const QString&)> write,
                                            QWidget* focus)
{
    // An entry lacking either function is dropped, because calling an empty std::function throws.
    if (read && write)
        entries_.push_back({std::move(read), std::move(write), focus});
    return *this;
}

QStringList StorableTextCheck::LostCharacters() const
{
    QStringList lost;
    // Masked boxes are read like the others here; only Confirm keeps their characters out of its
    // question.
    for (QWidget* box : boxes_)
        Collect(BoxText(TextBoxOf(box, false)), lost);
    for (const QString* text : texts_)
        Collect(*text, lost);
    for (const HeldEntry& entry : entries_)
        Collect(entry.read(), lost);
    return lost;
}

QString UnstorableTextQuestion(const QStringList& characters, bool inMaskedBox)
{
    QString question;
    if (!characters.isEmpty())
        question = QStringLiteral("These characters cannot be stored: ") +
                   characters.join(QStringLiteral("  ")) + QStringLiteral("\r\n");
    if (inMaskedBox)
        question += QStringLiteral("A masked field holds characters that cannot be stored.\r\n");
    return question + QStringLiteral("\r\nStore each of them as \"?\"? No goes back to the text.");
}

bool StorableTextCheck::Confirm()
{
    QStringList named;
    bool inMaskedBox = false;
    // Boxes are searched before entries, so an entry gets the focus only when no box holds a lost
    // character.
    QWidget* first = nullptr;
    for (QWidget* box : boxes_) {
        const TextBoxRef ref = TextBoxOf(box, false);
        const QString text = BoxText(ref);
        if (UnstorableCharacters(text).isEmpty())
            continue;
        if (!first)
            first = box;
        if (ShowsTextInClear(ref))
            Collect(text, named);
        else
            inMaskedBox = true;
    }
    // Needed beside first, which stays null when the only finds are in plain strings or in entries
    // without a focus widget.
    bool inTexts = false;
    for (const QString* text : texts_) {
        inTexts = inTexts || !UnstorableCharacters(*text).isEmpty();
        Collect(*text, named);
    }
    for (const HeldEntry& entry : entries_) {
        const QString text = entry.read();
        if (UnstorableCharacters(text).isEmpty())
            continue;
        inTexts = true;
        if (!first)
            first = entry.focus;
        Collect(text, named);
    }
    if (!first && !inTexts)
        return true;
    // Any answer other than Yes goes back, and nothing has been written up to this point.
    if (Shell().ShowMessageWithDefault(UnstorableTextQuestion(named, inMaskedBox),
                                       MessageButtons::YesNo, MessageIcon::Exclamation,
                                       MessageAnswer::No) != MessageAnswer::Yes) {
        if (first)
            first->setFocus();
        return false;
    }
    // Only boxes that lose something are rewritten, since setting a box's text also resets its
    // caret and undo history.
    for (QWidget* box : boxes_) {
        const TextBoxRef ref = TextBoxOf(box, false);
        const QString text = BoxText(ref);
        if (!UnstorableCharacters(text).isEmpty())
            SetBoxText(ref, StoredText(text));
    }
    for (QString* text : texts_)
        *text = StoredText(*text);
    for (const HeldEntry& entry : entries_) {
        const QString text = entry.read();
        if (!UnstorableCharacters(text).isEmpty())
            entry.write(StoredText(text));
    }
    return true;
}

} // namespace kv
