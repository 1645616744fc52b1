#pragma once
// Texts kept out of sight and out of memory while the idle time-out's cover stands, and given
// back as they were once the passphrase is given. Each text taken is held only masked with a
// random pad of its own; where it was taken from is left empty, its old buffer overwritten.
// Restore puts every text back where it was taken from: a box's text with its caret, a list
// entry's texts into the entry they came from, a note shown again. A place that holds a text
// again by then (a window that filled it anew) keeps that one.
//
// What is taken:
// - Take: a text the caller holds (a window's record in hand). The holder must stay where it is
//   until Restore or Discard; Discard never touches it.
// - TakeShown: what every control of a window shows: line and text boxes, labels, the entries of
//   drop-downs, lists and trees with their tips, the controls' own tool tips. A note beside a box
//   (shell/controls/InputNote.h) is hidden with its text. Lists and trees over a model of their
//   own are left to their owner; what Qt keeps of the entries they drew is let go of. A read-only
//   pane of formatted text is emptied and left to its owner to show again; a box that takes
//   formatted text is kept as HTML, whose making by Qt leaves working copies unwiped.
//   Controls that went meanwhile are passed over at Restore, and so are entries no longer in
//   their list.
#include "platform/SecureBytes.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

class QWidget;

namespace kv {

class TextSeal {
public:
    TextSeal() = default;
    // Lets go of what it holds without putting it back.
    ~TextSeal();
    TextSeal(const TextSeal&) = delete;
    TextSeal& operator=(const TextSeal&) = delete;

    // Takes the text and leaves the holder empty. Returns its place, for Peek.
    std::size_t Take(QString& holder);
    // The same for a value that holds a text; any other value stays as it is.
    void Take(QVariant& holder);
    // Takes what the controls of root's window under root show; skip and what is under it are
    // left as they are.
    void TakeShown(QWidget* root, const QWidget* skip = nullptr);

    // A copy of the text taken at the place, for a moment's use; the caller overwrites it.
    QString Peek(std::size_t place) const;

    // Puts every text back and lets go of the masks.
    void Restore();
    // Lets go of every text without putting any back.
    void Discard();
    bool IsEmpty() const { return held_.empty(); }

private:
    enum class Kind {
        Member,
        Value,
        Line,
        Plain,
        Rich,
        Label,
        Note,
        Combo,
        ListItem,
        TreeItem,
        ToolTip
    };
    struct Held {
        Kind kind = Kind::Member;
        QPointer<QWidget> widget;
        QString* member = nullptr;
        QVariant* value = nullptr;
        void* item = nullptr; // the list or tree entry
        int column = 0;
        int role = 0;
        int position = 0; // the caret, or the drop-down's entry
        int anchor = 0;
        bool modified = false;
        std::size_t texts = 1; // how many texts it took, one after the other
    };

    // Appends the text, masked, and overwrites the caller's copy when made for the seal.
    void Append(const QString& text);
    void AppendMade(QString text);
    QString Next(const SecureBytes& plain, std::size_t& at) const;
    SecureBytes Unmasked() const;
    void TakeControl(QWidget* widget);
    void TakeItemTexts(Kind kind, QWidget* view, void* item, int column,
                       const std::vector<std::pair<int, QString>>& texts);

    std::vector<Held> held_;
    // Where each text starts in the masked bytes.
    std::vector<std::size_t> starts_;
    SecureBytes pad_;
    SecureBytes masked_;
};

// A list model's rows under the time-out's cover, kept in a seal of the model's own: a model
// listed anew meanwhile lets go of it (Drop), so that nothing is given back into rows that went.
template <class Row> class CoveredRows {
public:
    // Takes the texts texts(row) names (pointers into the row) of every row; false when the rows
    // are covered already.
    template <class Texts> bool Cover(std::vector<Row>& rows, Texts texts)
    {
        if (seal_)
            return false;
        seal_ = std::make_unique<TextSeal>();
        for (Row& row : rows)
            for (QString* text : texts(row))
                seal_->Take(*text);
        return true;
    }
    // Gives the texts back; false when nothing was covered.
    bool Uncover()
    {
        if (!seal_)
            return false;
        seal_->Restore();
        seal_.reset();
        return true;
    }
    void Drop() { seal_.reset(); }

private:
    std::unique_ptr<TextSeal> seal_;
};

// Takes every text of a record laid out by a field table (storage/RecordFields.h).
template <class Table, class Record>
void TakeFieldTexts(TextSeal& seal, const Table& table, Record& record)
{
    table.ForEach([&](const auto& field) {
        auto& value = field.Of(record);
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            seal.Take(value);
    });
}

} // namespace kv
