#pragma once
// The read-only view of a contact: its name line and the pane text in blocks (company,
// communication, addresses, personal data, note, categories), with the spans that are set in
// bold or underlined. Widget-free, so that the text and its formatting are checked without a
// window; the address-book window puts them into its rich text box.
//
// A line of the pane ends with "\n" (the text boxes' line break); a labelled line is the label,
// ":", a tab and the value; the separator line is 38 underscores.
#include "contacts/records/ContactLayout.h"

#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace kv {

// The texts the pane is labelled with, read from the message table when the window loads.
struct ContactPaneLabels {
    QString GovernmentId;                   // 75 "Gov. ID"
    QString Birthday;                       // 78
    QString Anniversary;                    // 385
    QString Spouse;                         // 76
    QString Children;                       // 77
    QString Address;                        // 53
    QString Home;                           // 56
    QString Work;                           // 58
    QString Other;                          // 59
    QString Note;                           // 68
    std::array<QString, ComFieldCount> Com; // 224 to 244
};
ContactPaneLabels LoadContactPaneLabels();

struct ContactPaneSpan {
    int Start = 0;
    int Length = 0;
    bool Bold = false;
    bool Underline = false;
    friend bool operator==(const ContactPaneSpan&, const ContactPaneSpan&) = default;
};

struct ContactPane {
    QString NameLine;
    QString Text;
    // Applied in order over the plain base format (not bold, not underlined).
    std::vector<ContactPaneSpan> Spans;
};

struct ContactPaneInput {
    QString ListText;    // the list row's name (FileAs)
    QString CategoryIds; // blank-separated
    // The category filter's entries in their order: item data and text.
    std::vector<std::pair<int, QString>> Categories;
    std::array<QString, UserFieldCount> UserFieldLabels;
};

// The caption of user field index (0 to 8): its name, or for a field the user never named
// "Custom" and its number from 1 ("Custom 5"), as the editor and the pane both call it.
QString UserFieldCaption(const QString& name, int index);

// Builds the pane of the values. A Birthday or Anniversary holding the other programs' "no
// date" is emptied in the values on the way, as the editor does.
ContactPane BuildContactPane(ContactValues& values, const ContactPaneInput& input,
                             const ContactPaneLabels& labels);

inline constexpr int ContactPaneSeparatorLength = 38;

} // namespace kv
