/*
 * Moves texts out of strings, variants and controls into one masked buffer and later puts them
 * back where they came from. Taking a text adds a Held entry to held_, which says where it
 * belongs, and appends the text to masked_, with its random pad at the same offsets in pad_.
 * Restore walks held_ and the buffer side by side, so entries and texts must be added in the same
 * order and number. Restore and Discard both leave the seal empty.
 */
#include "shell/guards/TextSeal.h"

#include "shell/controls/InputNote.h"
#include "shell/guards/ShownTexts.h"
#include "storage/Wipe.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <map>
#include <openssl/rand.h>

namespace kv {
namespace {

// The roles a list or tree entry keeps texts under.
constexpr int kEntryRoles[] = {Qt::DisplayRole, Qt::ToolTipRole, Qt::StatusTipRole,
                               Qt::WhatsThisRole};

// The line box of a drop-down belongs to the drop-down, which takes it with its entries.
bool InsideAnotherControl(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) &&
           qobject_cast<const QComboBox*>(widget->parentWidget());
}

// The spin or date box a line box is the edit part of: it reads what the line box holds as
// its value unless it is kept quiet.
QAbstractSpinBox* SpinBoxOf(QWidget* line)
{
    // Null for a line box that stands alone. QSignalBlocker accepts a null object, so callers pass
    // the result on without a test.
    return qobject_cast<QAbstractSpinBox*>(line->parentWidget());
}

// The texts an entry keeps under the entry roles, each with its role.
template <class Read> std::vector<std::pair<int, QString>> EntryTexts(Read read)
{
    // Values that are not strings stay with the entry, and empty strings are passed over, so an
    // entry without a tip gets no record for one.
    std::vector<std::pair<int, QString>> texts;
    for (const int role : kEntryRoles) {
        const QVariant value = read(role);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            texts.emplace_back(role, value.toString());
    }
    return texts;
}

// The document may be shorter than when the positions were noted, so both are cut to its end.
// characterCount includes the closing paragraph mark: a document holding "abc" counts 4, and the
// last valid position is 3. Setting the anchor first and then moving with KeepAnchor brings back
// the direction of the selection too.
QTextCursor CursorIn(QTextDocument* document, int anchor, int position)
{
    QTextCursor cursor(document);
    const int end = std::max(0, document->characterCount() - 1);
    cursor.setPosition(std::min(anchor, end));
    cursor.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    return cursor;
}

void CollectTreeItems(QTreeWidgetItem* item, QSet<void*>& items)
{
    items.insert(item);
    for (int child = 0; child < item->childCount(); ++child)
        CollectTreeItems(item->child(child), items);
}

// The entries a list or tree holds now.
QSet<void*> EntriesOf(QWidget* view)
{
    // Only addresses are gathered. They serve to tell whether a noted entry still exists before
    // its pointer is used.
    QSet<void*> items;
    if (auto* list = qobject_cast<QListWidget*>(view)) {
        for (int row = 0; row < list->count(); ++row)
            items.insert(list->item(row));
    } else if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
        for (int top = 0; top < tree->topLevelItemCount(); ++top)
            CollectTreeItems(tree->topLevelItem(top), items);
    }
    return items;
}

} // namespace

TextSeal::~TextSeal()
{
    Discard();
}

// Writes one record: the length in QChars as 4 bytes, then the characters, 2 bytes each, all
// combined with the pad by exclusive or. "ab" takes 4 + 4 = 8 bytes. An empty text still takes its
// 4 length bytes and a place in starts_, which keeps the count of texts in step with held_.
void TextSeal::Append(const QString& text)
{
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::size_t bytes = sizeof length + length * sizeof(QChar);
    const std::size_t at = masked_.size();
    starts_.push_back(at);
    masked_.resize(at + bytes);
    pad_.resize(at + bytes);
    unsigned char* pad = pad_.data() + at;
    if (RAND_bytes(pad, static_cast<int>(bytes)) != 1)
        std::fill(pad, pad + bytes, static_cast<unsigned char>(0x5a));
    unsigned char* out = masked_.data() + at;
    const auto* size = reinterpret_cast<const unsigned char*>(&length);
    for (std::size_t i = 0; i < sizeof length; ++i)
        out[i] = size[i] ^ pad[i];
    const auto* chars = reinterpret_cast<const unsigned char*>(text.constData());
    for (std::size_t i = 0; i < length * sizeof(QChar); ++i)
        out[sizeof length + i] = chars[i] ^ pad[sizeof length + i];
}

// For a text the caller has finished with. It should be moved in after its control has let go of
// it, so that this is the last share of the buffer when it is overwritten.
void TextSeal::AppendMade(QString text)
{
    Append(text);
    WipeString(text);
}

SecureBytes TextSeal::Unmasked() const
{
    SecureBytes plain(masked_.size());
    // Applying the same pad a second time gives the plain bytes back.
    for (std::size_t i = 0; i < masked_.size(); ++i)
        plain[i] = masked_[i] ^ pad_[i];
    return plain;
}

// Reads the record at the offset and moves the offset behind it. With "ab" alone in the buffer,
// the offset goes from 0 to 4 after the length and to 8 after the characters; a further call finds
// no room for a length and returns an empty string.
QString TextSeal::Next(const SecureBytes& plain, std::size_t& at) const
{
    std::uint32_t length = 0;
    if (at + sizeof length > plain.size())
        return QString();
    // Copied byte by byte because a record need not start on a multiple of 4: after a
    // one-character text the next record begins at offset 6.
    std::copy_n(plain.data() + at, sizeof length, reinterpret_cast<unsigned char*>(&length));
    at += sizeof length;
    // A length that runs past the end of the buffer is cut to the bytes that are there.
    const std::size_t bytes = std::min<std::size_t>(length * sizeof(QChar), plain.size() - at);
    QString text(static_cast<qsizetype>(bytes / sizeof(QChar)), Qt::Uninitialized);
    std::copy_n(plain.data() + at, bytes, reinterpret_cast<unsigned char*>(text.data()));
    at += bytes;
    return text;
}

// Seals the string and empties it. The seal keeps the string's address, so the string must stay
// where it is until Restore or Discard. The result is the text's place for Peek, and an empty
// string gets a place as well.
std::size_t TextSeal::Take(QString& holder)
{
    Held held;
    held.kind = Kind::Member;
    held.member = &holder;
    held_.push_back(held);
    Append(holder);
    WipeString(holder);
    return starts_.size() - 1;
}

// A variant that holds no string is left alone and gets no entry. As with a string, its address
// must stay valid until Restore or Discard.
void TextSeal::Take(QVariant& holder)
{
    if (holder.typeId() != QMetaType::QString)
        return;
    Held held;
    held.kind = Kind::Value;
    held.value = &holder;
    held_.push_back(held);
    QString text = holder.toString();
    // The holder lets go before the text is overwritten. It is given an empty string and not an
    // empty variant, because Restore refills only a variant that still holds a string.
    holder = QString();
    AppendMade(std::move(text));
}

// Reads one text without giving anything back or unmasking the others. After "ab" and "c", starts_
// is 0 and 8 and the buffer is 14 bytes long, so place 0 covers bytes 0 to 8 and place 1 covers 8
// to 14. Places count every text appended, those of controls included, and mean nothing once the
// seal has been emptied.
QString TextSeal::Peek(std::size_t place) const
{
    if (place >= starts_.size())
        return QString();
    const std::size_t end = place + 1 < starts_.size() ? starts_[place + 1] : masked_.size();
    SecureBytes plain(masked_.begin() + static_cast<std::ptrdiff_t>(starts_[place]),
                      masked_.begin() + static_cast<std::ptrdiff_t>(end));
    // The pad is read from the record's own offset in the whole buffer, not from 0.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] ^= pad_[starts_[place] + i];
    std::size_t at = 0;
    return Next(plain, at);
}

void TextSeal::TakeShown(QWidget* root, const QWidget* skip)
{
    if (!root)
        return;
    // The search goes through all descendants, dialogs parented to the window among them; the
    // window test below leaves those out.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // A note standing beside the window is a window of its own, and the window's.
        const bool noteBeside = IsInputNote(widget) && widget->parentWidget() &&
                                widget->parentWidget()->window() == root->window();
        if (widget->window() != root->window() && !noteBeside)
            continue;
        // Leaves out the skipped widget together with everything inside it.
        if (skip && (widget == skip || skip->isAncestorOf(widget)))
            continue;
        TakeControl(widget);
    }
    // The tip shown last may show what a list entry or a box held.
    WipeShownToolTip();
}

// Adds one entry and one text for each role, noting the view, item, column and role that Restore
// needs to find the spot again. The item itself is not changed: the caller clears it and
// overwrites the texts afterwards.
void TextSeal::TakeItemTexts(Kind kind, QWidget* view, void* item, int column,
                             const std::vector<std::pair<int, QString>>& texts)
{
    for (const auto& [role, text] : texts) {
        Held held;
        held.kind = kind;
        held.widget = view;
        held.item = item;
        held.column = column;
        held.role = role;
        held_.push_back(held);
        Append(text);
    }
}

// Seals what one control shows and empties it. The tool tip goes first and has an entry of its
// own, so one control can add several. List and tree widgets are tested before the general item
// view, which both derive from and which would otherwise catch them.
void TextSeal::TakeControl(QWidget* widget)
{
    if (InsideAnotherControl(widget))
        return;
    if (!widget->toolTip().isEmpty()) {
        Held held;
        held.kind = Kind::ToolTip;
        held.widget = widget;
        held_.push_back(held);
        QString tip = widget->toolTip();
        widget->setToolTip(QString());
        AppendMade(std::move(tip));
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (line->text().isEmpty())
            return;
        // Cursor and modified flag are noted before the box is emptied, since setting a text
        // resets both.
        Held held;
        held.kind = Kind::Line;
        held.widget = line;
        held.position = line->cursorPosition();
        held.modified = line->isModified();
        held_.push_back(held);
        Append(line->text());
        // With signals blocked, the owner does not take the emptied box for an edit by the user.
        const QSignalBlocker quiet(line);
        const QSignalBlocker quietSpin(SpinBoxOf(line));
        ReplaceLineText(line, QString());
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (plain->document()->isEmpty())
            return;
        const QTextCursor cursor = plain->textCursor();
        Held held;
        held.kind = Kind::Plain;
        held.widget = plain;
        held.position = cursor.position();
        held.anchor = cursor.anchor();
        held_.push_back(held);
        AppendMade(plain->toPlainText());
        const QSignalBlocker quiet(plain);
        WipeTextDocument(plain->document());
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        if (rich->document()->isEmpty())
            return;
        const QSignalBlocker quiet(rich);
        // A formatted pane shows what its owner makes of a record: it is emptied, and shown again
        // by its owner. Qt's export of a formatted text would leave copies of it behind.
        if (rich->isReadOnly() && rich->acceptRichText()) {
            // No entry is added on this path, so Restore has nothing to put back here.
            WipeTextDocument(rich->document());
            return;
        }
        const QTextCursor cursor = rich->textCursor();
        Held held;
        // A box that takes no formatted text shares the Plain kind with QPlainTextEdit, which is
        // why Restore tries both classes for that kind.
        held.kind = rich->acceptRichText() ? Kind::Rich : Kind::Plain;
        held.widget = rich;
        held.position = cursor.position();
        held.anchor = cursor.anchor();
        held_.push_back(held);
        AppendMade(held.kind == Kind::Rich ? rich->toHtml() : rich->toPlainText());
        WipeTextDocument(rich->document());
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty())
            return;
        Held held;
        held.kind = IsInputNote(label) ? Kind::Note : Kind::Label;
        held.widget = label;
        // For labels and notes this field holds visibility. It has to be read before the hide
        // below, which would turn it false.
        held.modified = label->isVisibleTo(label->parentWidget());
        held_.push_back(held);
        if (held.kind == Kind::Note)
            label->hide();
        // The order matters: the copy is taken, the label lets go, and only then is the buffer
        // overwritten.
        QString text = label->text();
        label->clear();
        AppendMade(std::move(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        Held held;
        held.kind = Kind::Combo;
        held.widget = combo;
        held.position = combo->currentIndex();
        held.modified = combo->isEditable();
        // One text for each entry, plus the edit text of an editable box at the end: three entries
        // in an editable box make 4. Exactly that many must be appended below. The modified field
        // serves here as the editable flag.
        held.texts = static_cast<std::size_t>(combo->count()) + (combo->isEditable() ? 1 : 0);
        held_.push_back(held);
        const QSignalBlocker quiet(combo);
        // The edit text first: emptying the chosen entry empties the edit box too, unwiped.
        QString edited;
        if (combo->isEditable()) {
            edited = combo->currentText();
            if (QLineEdit* edit = combo->lineEdit()) {
                const QSignalBlocker quietEdit(edit);
                ReplaceLineText(edit, QString());
            }
        }
        QList<QString> released;
        // The entries are emptied and not removed, so their count and order stay as they were and
        // Restore can refill them by index.
        for (int i = 0; i < combo->count(); ++i) {
            released << combo->itemText(i);
            combo->setItemText(i, QString());
        }
        if (combo->isEditable())
            released << edited;
        // Gives up this extra share of the edit text, leaving the one in the list to be
        // overwritten when it is appended.
        WipeString(edited);
        for (QString& text : released)
            AppendMade(std::move(text));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // What Qt keeps of the entries drawn first, so that the entries hold their texts alone.
        ForgetShownEntries(list);
        const QSignalBlocker quiet(list);
        // An item reports changes to its data through the model, so blocking the list alone would
        // not keep them quiet.
        const QSignalBlocker quietModel(list->model());
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            auto texts = EntryTexts([item](int role) { return item->data(role); });
            // The texts are sealed first, then each role is cleared, then the string is
            // overwritten. While the item still holds its share, the buffer has a second holder
            // and would be left as it is.
            TakeItemTexts(Kind::ListItem, list, item, 0, texts);
            for (auto& [role, text] : texts) {
                item->setData(role, QVariant());
                WipeString(text);
            }
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        ForgetShownEntries(tree);
        const QSignalBlocker quiet(tree);
        const QSignalBlocker quietModel(tree->model());
        // Walks the tree with a stack of its own, not by recursion. The order of the visits is
        // free, because each entry names its item.
        std::vector<QTreeWidgetItem*> pending;
        for (int top = 0; top < tree->topLevelItemCount(); ++top)
            pending.push_back(tree->topLevelItem(top));
        while (!pending.empty()) {
            QTreeWidgetItem* item = pending.back();
            pending.pop_back();
            for (int column = 0; column < item->columnCount(); ++column) {
                auto texts =
                    EntryTexts([item, column](int role) { return item->data(column, role); });
                TakeItemTexts(Kind::TreeItem, tree, item, column, texts);
                for (auto& [role, text] : texts) {
                    item->setData(column, role, QVariant());
                    WipeString(text);
                }
            }
            for (int child = 0; child < item->childCount(); ++child)
                pending.push_back(item->child(child));
        }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        // A view over a model of its own: its owner takes the rows; what Qt kept of those it
        // drew goes now.
        ForgetShownEntries(view);
    }
}

// Gives every text back to its holder in the order the texts were taken. A holder is refilled only
// if it is still empty, so whatever was put there meanwhile stays; a drop-down is judged by its
// number of entries instead. Signals of the controls are blocked where a text is set into an edit
// box, so owners see no edit.
void TextSeal::Restore()
{
    SecureBytes plain = Unmasked();
    std::size_t at = 0;
    std::map<QWidget*, QSet<void*>> entries;
    // Lists the entries of a view once, on first need, and answers later questions from that set.
    // An entry deleted since it was taken is not found, and its pointer is not followed.
    const auto entryThere = [&entries](QWidget* view, void* item) {
        auto found = entries.find(view);
        if (found == entries.end())
            found = entries.emplace(view, EntriesOf(view)).first;
        return found->second.contains(item);
    };
    QSet<QWidget*> views;
    for (const Held& held : held_) {
        // The texts are read before anything is known about the holder. Even when the holder is
        // gone they must be consumed, or every later entry would receive the wrong text.
        QList<QString> texts;
        for (std::size_t i = 0; i < held.texts; ++i)
            texts << Next(plain, at);
        QWidget* widget = held.widget.data();
        switch (held.kind) {
        case Kind::Member:
            if (held.member && held.member->isEmpty())
                *held.member = texts.front();
            break;
        case Kind::Value:
            // A variant that has been given another type or a new string in the meantime is left
            // alone.
            if (held.value && held.value->typeId() == QMetaType::QString &&
                held.value->toString().isEmpty())
                *held.value = texts.front();
            break;
        case Kind::ToolTip:
            if (widget && widget->toolTip().isEmpty())
                widget->setToolTip(texts.front());
            break;
        case Kind::Line:
            if (auto* line = qobject_cast<QLineEdit*>(widget); line && line->text().isEmpty()) {
                const QSignalBlocker quiet(line);
                const QSignalBlocker quietSpin(SpinBoxOf(line));
                line->setText(texts.front());
                // Cursor and modified flag follow the text, as setText moves the cursor to the end
                // and clears the flag.
                line->setCursorPosition(held.position);
                line->setModified(held.modified);
            }
            break;
        case Kind::Plain:
            if (auto* box = qobject_cast<QPlainTextEdit*>(widget);
                box && box->document()->isEmpty()) {
                const QSignalBlocker quiet(box);
                box->setPlainText(texts.front());
                box->setTextCursor(CursorIn(box->document(), held.anchor, held.position));
            } else if (auto* text = qobject_cast<QTextEdit*>(widget);
                       text && text->document()->isEmpty()) {
                const QSignalBlocker quiet(text);
                text->setPlainText(texts.front());
                text->setTextCursor(CursorIn(text->document(), held.anchor, held.position));
            }
            break;
        case Kind::Rich:
            if (auto* box = qobject_cast<QTextEdit*>(widget); box && box->document()->isEmpty()) {
                const QSignalBlocker quiet(box);
                box->setHtml(texts.front());
                box->setTextCursor(CursorIn(box->document(), held.anchor, held.position));
            }
            break;
        case Kind::Label:
        case Kind::Note:
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().isEmpty()) {
                label->setText(texts.front());
                // A note that was hidden when it was taken gets its text back but stays hidden.
                if (held.kind == Kind::Note && held.modified)
                    label->show();
            }
            break;
        case Kind::Combo:
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                // For an editable box the last text is the edit text: 4 texts mean 3 entries.
                const qsizetype items = texts.size() - (held.modified ? 1 : 0);
                // If entries were added or removed meanwhile, the indexes no longer match and the
                // box is left as it is. The break leaves only the switch, so the texts read are
                // still overwritten below.
                if (combo->count() != items)
                    break;
                const QSignalBlocker quiet(combo);
                for (qsizetype i = 0; i < items; ++i)
                    combo->setItemText(static_cast<int>(i), texts[i]);
                if (combo->currentIndex() != held.position)
                    combo->setCurrentIndex(held.position);
                // The edit text comes last, because choosing an entry writes that entry's text
                // into the edit box.
                if (held.modified)
                    combo->setEditText(texts.back());
            }
            break;
        case Kind::ListItem:
            if (auto* list = qobject_cast<QListWidget*>(widget);
                list && entryThere(list, held.item)) {
                auto* item = static_cast<QListWidgetItem*>(held.item);
                // With the model blocked the view does not learn of the change, so the view is
                // noted in views and repainted after the loop.
                const QSignalBlocker quietModel(list->model());
                if (item->data(held.role).toString().isEmpty())
                    item->setData(held.role, texts.front());
                views.insert(list);
            }
            break;
        case Kind::TreeItem:
            if (auto* tree = qobject_cast<QTreeWidget*>(widget);
                tree && entryThere(tree, held.item)) {
                auto* item = static_cast<QTreeWidgetItem*>(held.item);
                const QSignalBlocker quietModel(tree->model());
                if (item->data(held.column, held.role).toString().isEmpty())
                    item->setData(held.column, held.role, texts.front());
                // Noted even when this role was already filled; the set holds each view once,
                // however many of its entries come back.
                views.insert(tree);
            }
            break;
        }
        // What was made here for the holder is overwritten: the holder keeps its own copy.
        for (QString& text : texts)
            WipeString(text);
    }
    // The entries were given back behind the views' backs: they are drawn afresh.
    for (QWidget* view : views)
        if (auto* items = qobject_cast<QAbstractItemView*>(view))
            items->viewport()->update();
    // The entries hold addresses of strings, variants and items, so they go together with the
    // texts and a second Restore does nothing.
    held_.clear();
    starts_.clear();
    WipeBytes(masked_);
    WipeBytes(pad_);
}

// Drops the texts without giving them back, so holders emptied by the seal stay empty. The
// destructor ends here too: whoever wants the texts back must call Restore before the seal goes.
void TextSeal::Discard()
{
    held_.clear();
    starts_.clear();
    WipeBytes(masked_);
    WipeBytes(pad_);
}

} // namespace kv
