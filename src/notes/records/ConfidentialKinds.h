#pragma once
// The sixteen fixed kinds of confidential records. A record stores only its kind number (fG1)
// and five plain text fields; the kind gives the fields their labels (four or five), tells which
// of them are masked, how tall the second field is and what the notes are called. Labels are
// numbered messages, two of them joined from two messages; captions come from the form text
// table of the confidential-records window (its option buttons "cat_1" to "cat_16").
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace kv {

inline constexpr int ConfidentialKindCount = 16;
inline constexpr int ConfidentialFieldCount = 5;
inline constexpr int ConfidentialGroupCount = 5;

// The five headings, left to right.
namespace ConfidentialGroup {
inline constexpr int Internet = 0;
inline constexpr int Economy = 1;
inline constexpr int Products = 2;
inline constexpr int Personal = 3;
inline constexpr int Miscellaneous = 4;
} // namespace ConfidentialGroup

// One label: a message, or two messages joined by a text.
struct ConfidentialLabelSpec {
    int Message = 0; // 0: the kind has no such field
    const char* Joiner = nullptr;
    int SecondMessage = 0;
};

struct ConfidentialKindSpec {
    int Kind = 0;
    int Group = 0;
    int HeightFactor = 1; // the second field's box is this many single-line boxes tall
    std::array<ConfidentialLabelSpec, ConfidentialFieldCount> Labels{};
};

// The kind's row of the table; nullptr outside 1 to 16.
const ConfidentialKindSpec* FindConfidentialKind(int kind);

// The kind's caption ("Web Login"); empty outside 1 to 16.
QString ConfidentialKindCaption(int kind);
// The window's heading of the kind: "Category:  WEB LOGIN".
QString ConfidentialKindHeading(int kind);
// The kind's field labels, four or five; empty outside 1 to 16.
QStringList ConfidentialKindLabels(int kind);
// The second field's height factor: 3 for kind 5, 2 for kinds 9 and 15, else 1.
int ConfidentialHeightFactor(int kind);
// The notes label's message: 315 "Other Info" for kind 5, 68 "Note" for every other kind.
int ConfidentialNotesMessage(int kind);

// The masking rule: a field is masked when its label contains the text of message 300
// ("Password") or of message 320 ("PIN"), letter case ignored.
bool IsMaskedLabel(const QString& label);
// Whether any field of the kind is masked (the window then offers "Show Plain Password").
bool HasMaskedField(int kind);

// The group of a kind (ConfidentialGroup), and the kinds of a group in their column's order
// (PRODUCTS: 16, 9, 10, 11).
int ConfidentialKindGroup(int kind);
std::vector<int> ConfidentialGroupKinds(int group);

} // namespace kv
