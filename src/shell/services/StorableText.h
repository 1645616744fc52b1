#pragma once
// The texts the program stores keep one Windows-1252 byte per character, so a character that page
// has no place for comes back as "?". Before an edit dialog hands its texts on to be stored it
// checks them here: when any holds such a character, the user is told which characters they are
// and chooses to go back to the text (the default) or to store each of them as "?".
#include <QList>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace kv {

class StorableTextCheck {
public:
    // A box whose text is about to be stored: a line box, a plain or rich text box or an editable
    // drop-down. A masked box's characters are not named, only that such a box holds some.
    StorableTextCheck& Box(QWidget* box);
    // A text the dialog keeps outside its boxes (the value of a slot not shown).
    StorableTextCheck& Text(QString* text);
    // A text held where no box shows it for typing (an entry of a list): read to check it,
    // written with what is stored when the user chooses "?"; going back puts the focus in
    // focus, when given.
    StorableTextCheck& Entry(std::function<QString()> read,
                             std::function<void(const QString&)> write, QWidget* focus = nullptr);

    // The lost characters of every box and text, each once, in the order they were added.
    QStringList LostCharacters() const;
    // True when everything can be stored as it is, or when the user chose to store the lost
    // characters as "?"; every box and text then holds what will be stored, so that what the
    // windows show afterwards is what a restart shows. False when the user goes back: nothing is
    // changed and the focus is in the first box that holds such a character.
    bool Confirm();

private:
    struct HeldEntry {
        std::function<QString()> read;
        std::function<void(const QString&)> write;
        QWidget* focus = nullptr;
    };

    QList<QWidget*> boxes_;
    std::vector<QString*> texts_;
    std::vector<HeldEntry> entries_;
};

// The question Confirm asks: the named characters, and whether a masked box holds any.
QString UnstorableTextQuestion(const QStringList& characters, bool inMaskedBox);

} // namespace kv
