#include "shell/controls/TextLimit.h"

#include "shell/controls/InputNote.h"
#include "storage/Wipe.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace kv {
namespace {

// Far above any limit: Qt's line box cuts what goes past its maximum length before a validator
// sees it, and without a word.
constexpr int kUncutLength = std::numeric_limits<int>::max() / 2;

constexpr const char* kLimitProperty = "kvTextLimit";

QString Count(qsizetype n)
{
    return QLocale().toString(static_cast<qlonglong>(n));
}

QString CharactersKept(int limit, LineBreaks breaks)
{
    return Count(limit) + QStringLiteral(" characters") +
           (breaks == LineBreaks::Two ? QStringLiteral(" (a line break counts as two)")
                                      : QString());
}

// How much of a text put in at `from` fits into `room` counted characters: never half of a
// surrogate pair.
qsizetype FittingLength(QStringView inserted, qsizetype room, LineBreaks breaks)
{
    qsizetype used = 0;
    qsizetype kept = 0;
    while (kept < inserted.size()) {
        const QChar c = inserted.at(kept);
        const bool pair = c.isHighSurrogate() && kept + 1 < inserted.size() &&
                          inserted.at(kept + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const qsizetype weight =
            length + (breaks == LineBreaks::Two && (c == u'\n' || c == QChar::ParagraphSeparator));
        if (used + weight > room)
            break;
        used += weight;
        kept += length;
    }
    return kept;
}

// Where a change put text in, told by comparing the text after it with the text before: the
// part kept in front and the part put in after it (what follows was kept behind).
struct Insertion {
    qsizetype front = 0;
    qsizetype length = 0;
};
Insertion WhatCameIn(QStringView before, QStringView now)
{
    const qsizetype shorter = std::min(before.size(), now.size());
    qsizetype front = 0;
    while (front < shorter && before.at(front) == now.at(front))
        ++front;
    qsizetype back = 0;
    while (back < shorter - front &&
           before.at(before.size() - 1 - back) == now.at(now.size() - 1 - back))
        ++back;
    return {front, now.size() - front - back};
}

// The line box's limit. It keeps a copy of the text it last let through, its own and overwritten
// when replaced, so that what a change put in can be told from what was there: a typed character
// that would go past the limit is refused, a longer text cut.
class LineLimit final : public QValidator {
public:
    LineLimit(QLineEdit* box, int limit) : QValidator(box), box_(box), limit_(limit)
    {
        Keep(box->text());
    }
    ~LineLimit() override { WipeString(before_); }
    LineLimit(const LineLimit&) = delete;
    LineLimit& operator=(const LineLimit&) = delete;

    void SetLimit(int limit) { limit_ = limit; }

    State validate(QString& input, int& pos) const override
    {
        if (input.size() <= limit_ || input.size() <= before_.size()) {
            Keep(input);
            return Acceptable;
        }
        const auto [front, inserted] = WhatCameIn(before_, input);
        const qsizetype room = std::max<qsizetype>(0, limit_ - (input.size() - inserted));
        const qsizetype kept =
            FittingLength(QStringView(input).mid(front, inserted), room, LineBreaks::One);
        if (inserted <= 1 && kept == 0) {
            ShowInputNote(box_, FullBoxNote(limit_, LineBreaks::One));
            return Invalid;
        }
        ShowInputNote(box_, CutTextNote(inserted, kept, limit_, LineBreaks::One));
        input.remove(front + kept, inserted - kept);
        pos = static_cast<int>(front + kept);
        Keep(input);
        return Acceptable;
    }

private:
    void Keep(const QString& text) const
    {
        WipeString(before_);
        // A copy of its own: a buffer shared with the box would stay behind when the box's is
        // overwritten.
        before_ = QString(text.constData(), text.size());
    }

    QLineEdit* box_;
    int limit_;
    mutable QString before_;
};

// The limit of a plain or rich text box, applied as soon as a change has settled. Like the line
// box's, it keeps a copy of the text of its own to tell what a change put in.
class DocumentLimit final : public QObject {
public:
    DocumentLimit(QWidget* box, QTextDocument* document, int limit, LineBreaks breaks)
        : QObject(box), box_(box), document_(document), limit_(limit), breaks_(breaks)
    {
        Keep(document->toPlainText());
        connect(document, &QTextDocument::contentsChanged, this, [this] { Settle(); });
    }
    ~DocumentLimit() override { WipeString(before_); }
    DocumentLimit(const DocumentLimit&) = delete;
    DocumentLimit& operator=(const DocumentLimit&) = delete;

    void SetLimit(int limit, LineBreaks breaks)
    {
        limit_ = limit;
        breaks_ = breaks;
    }
    LineBreaks Breaks() const { return breaks_; }

    static qsizetype CountedLength(const QTextDocument& document, LineBreaks breaks)
    {
        const qsizetype characters = std::max(0, document.characterCount() - 1);
        return breaks == LineBreaks::Two ? characters + document.blockCount() - 1 : characters;
    }

private:
    void Settle()
    {
        if (settling_ || !document_)
            return;
        QString now = document_->toPlainText();
        const qsizetype length = CountedLength(*document_, breaks_);
        if (length <= limit_ || now.size() <= before_.size()) {
            Keep(std::move(now));
            return;
        }
        const auto [front, offered] = WhatCameIn(before_, now);
        const QStringView inserted = QStringView(now).mid(front, offered);
        qsizetype weight = offered;
        if (breaks_ == LineBreaks::Two)
            weight += inserted.count(u'\n');
        const qsizetype room = std::max<qsizetype>(0, limit_ - (length - weight));
        const qsizetype kept = FittingLength(inserted, room, breaks_);
        WipeString(now);
        settling_ = true;
        QTextCursor range(document_);
        range.setPosition(static_cast<int>(front + kept));
        range.setPosition(static_cast<int>(front + offered), QTextCursor::KeepAnchor);
        range.removeSelectedText();
        settling_ = false;
        Keep(document_->toPlainText());
        ShowInputNote(box_, offered <= 1 && kept == 0
                                ? FullBoxNote(limit_, breaks_)
                                : CutTextNote(offered, kept, limit_, breaks_));
    }

    // The text it was given is its own (a document's plain text is made afresh for each call).
    void Keep(QString text)
    {
        WipeString(before_);
        before_ = std::move(text);
    }

    QPointer<QWidget> box_;
    QPointer<QTextDocument> document_;
    int limit_;
    LineBreaks breaks_;
    QString before_;
    bool settling_ = false;
};

QLineEdit* LineOf(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line;
    if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->isEditable())
        return combo->lineEdit();
    return nullptr;
}

const QLineEdit* LineOf(const QWidget* box)
{
    return LineOf(const_cast<QWidget*>(box));
}

// The limit object of a plain or rich box (not found by type: it declares no meta-object).
DocumentLimit* DocumentLimitOf(const QWidget* box)
{
    for (QObject* child : box->children())
        if (auto* limit = dynamic_cast<DocumentLimit*>(child))
            return limit;
    return nullptr;
}

QTextDocument* DocumentOf(const QWidget* box)
{
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box))
        return plain->document();
    if (const auto* rich = qobject_cast<const QTextEdit*>(box))
        return rich->document();
    return nullptr;
}

} // namespace

void LimitText(QWidget* box, int limit, LineBreaks breaks)
{
    limit = std::max(0, limit);
    if (QLineEdit* line = LineOf(box)) {
        if (auto* existing = dynamic_cast<LineLimit*>(const_cast<QValidator*>(line->validator())))
            existing->SetLimit(limit);
        else
            line->setValidator(new LineLimit(line, limit));
        line->setMaxLength(kUncutLength);
        line->setProperty(kLimitProperty, limit);
        // A text held before the limit came is cut now, with the note.
        if (line->text().size() > limit) {
            const QString text = line->text();
            const qsizetype kept = FittingLength(text, limit, LineBreaks::One);
            line->setText(text.left(kept));
            ShowInputNote(line, CutTextNote(text.size(), kept, limit, LineBreaks::One));
        }
        return;
    }
    QTextDocument* document = DocumentOf(box);
    if (!document)
        return;
    if (DocumentLimit* existing = DocumentLimitOf(box))
        existing->SetLimit(limit, breaks);
    else
        new DocumentLimit(box, document, limit, breaks);
    box->setProperty(kLimitProperty, limit);
    if (DocumentLimit::CountedLength(*document, breaks) > limit) {
        QTextCursor all(document);
        all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        QString text = all.selectedText();
        const qsizetype kept = FittingLength(text, limit, breaks);
        all.setPosition(static_cast<int>(kept));
        all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        all.removeSelectedText();
        ShowInputNote(box, CutTextNote(text.size(), kept, limit, breaks));
        WipeString(text);
    }
}

int TextLimitOf(const QWidget* box)
{
    if (!box)
        return 0;
    if (const QLineEdit* line = LineOf(box))
        return line->property(kLimitProperty).toInt();
    return DocumentOf(box) ? box->property(kLimitProperty).toInt() : 0;
}

qsizetype LimitedLength(const QWidget* box)
{
    if (!box)
        return -1;
    if (const QLineEdit* line = LineOf(box))
        return line->text().size();
    const QTextDocument* document = DocumentOf(box);
    if (!document)
        return -1;
    const DocumentLimit* limit = DocumentLimitOf(box);
    return DocumentLimit::CountedLength(*document, limit ? limit->Breaks() : LineBreaks::One);
}

QString CutTextNote(qsizetype offered, qsizetype kept, int limit, LineBreaks breaks)
{
    const QString first = QStringLiteral("This box keeps %1.").arg(CharactersKept(limit, breaks));
    if (kept == 0)
        return first + QStringLiteral("\nIt is full: none of the %1 characters put in was taken.")
                           .arg(Count(offered));
    return first + QStringLiteral("\nOf the %1 characters put in, the first %2 were taken and the "
                                  "last %3 left out.")
                       .arg(Count(offered), Count(kept), Count(offered - kept));
}

QString FullBoxNote(int limit, LineBreaks breaks)
{
    return QStringLiteral("This box is full: it keeps %1.").arg(CharactersKept(limit, breaks));
}

} // namespace kv
