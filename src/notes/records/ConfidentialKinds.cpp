/*
 * Answers questions about a confidential kind from two constant tables: kKinds holds each kind's
 * group, height factor and label messages, kGroupKinds the display order within each group.
 * FindConfidentialKind does the range check for lookups in kKinds, and its nullptr becomes an
 * empty list, a height factor of 1 or a group of -1. Label texts are built from the message table
 * at each call, and masking is decided on those texts. Group membership stands in both tables, so
 * a kind moved in one must move in the other.
 */
#include "notes/records/ConfidentialKinds.h"

#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <algorithm>

namespace kv {
namespace {

using L = ConfidentialLabelSpec;
namespace G = ConfidentialGroup;

// In kind order; index = kind - 1.
constexpr std::array<ConfidentialKindSpec, ConfidentialKindCount> kKinds{{
    {1, G::Internet, 1, {{L{301}, L{305}, L{306}, L{300}, L{}}}},
    {2, G::Internet, 1, {{L{301}, L{309}, L{306}, L{300}, L{308}}}},
    {3, G::Internet, 1, {{L{301}, L{305}, L{307, " / ", 306}, L{300}, L{}}}},
    {4, G::Internet, 1, {{L{301}, L{305}, L{306}, L{300}, L{}}}},
    {5, G::Economy, 3, {{L{310}, L{314}, L{311}, L{312}, L{313}}}},
    {6, G::Economy, 1, {{L{310}, L{305}, L{306}, L{300}, L{}}}},
    {7, G::Economy, 1, {{L{325}, L{316}, L{317}, L{318}, L{319}}}},
    {8, G::Economy, 1, {{L{325}, L{326}, L{310}, L{327}, L{}}}},
    {9, G::Products, 2, {{L{298}, L{299}, L{324}, L{305}, L{}}}},
    {10, G::Products, 1, {{L{298}, L{324}, L{330}, L{331}, L{}}}},
    {11, G::Products, 1, {{L{303}, L{329}, L{320}, L{332}, L{}}}},
    {12, G::Personal, 1, {{L{335}, L{336}, L{316}, L{328}, L{}}}},
    {13, G::Personal, 1, {{L{323}, L{333}, L{334}, L{305}, L{}}}},
    {14, G::Miscellaneous, 1, {{L{299}, L{321}, L{304}, L{322}, L{}}}},
    {15, G::Miscellaneous, 2, {{L{301}, L{299}, L{315}, L{300, "/", 320}, L{}}}},
    {16, G::Products, 1, {{L{321}, L{305}, L{306}, L{300}, L{302}}}},
}};

// The kinds under each heading, top to bottom.
const std::array<std::vector<int>, ConfidentialGroupCount> kGroupKinds{{
    {1, 2, 3, 4},
    {5, 6, 7, 8},
    {16, 9, 10, 11},
    {12, 13},
    {14, 15},
}};

// A second message of 0 means the label is one message, and the null Joiner is not touched. Kind
// 3's third label is the text of 307, then " / ", then the text of 306.
QString LabelText(const ConfidentialLabelSpec& label)
{
    QString text = GetMessageText(label.Message);
    if (label.SecondMessage != 0)
        text += QLatin1String(label.Joiner) + GetMessageText(label.SecondMessage);
    return text;
}

} // namespace

const ConfidentialKindSpec* FindConfidentialKind(int kind)
{
    if (kind < 1 || kind > ConfidentialKindCount)
        return nullptr;
    // The rows must stay in kind order: kind 16 is found at index 15, whatever the row's Kind
    // says.
    return &kKinds[static_cast<std::size_t>(kind - 1)];
}

QString ConfidentialKindCaption(int kind)
{
    if (!FindConfidentialKind(kind))
        return QString();
    return FormCaption("frmClassified", "cat", kind).value_or(QString());
}

QString ConfidentialKindHeading(int kind)
{
    // A kind out of range still gives the prefix, with nothing after it.
    return GetMessageText(262) + QStringLiteral(":  ") + ConfidentialKindCaption(kind).toUpper();
}

QStringList ConfidentialKindLabels(int kind)
{
    QStringList labels;
    const ConfidentialKindSpec* spec = FindConfidentialKind(kind);
    if (!spec)
        return labels;
    for (const ConfidentialLabelSpec& label : spec->Labels) {
        // The first L{} ends the list, so kind 1 yields four labels and kind 2 five. An empty slot
        // before a used one would hide the labels after it.
        if (label.Message == 0)
            break;
        labels << LabelText(label);
    }
    return labels;
}

int ConfidentialHeightFactor(int kind)
{
    const ConfidentialKindSpec* spec = FindConfidentialKind(kind);
    return spec ? spec->HeightFactor : 1;
}

int ConfidentialNotesMessage(int kind)
{
    return kind == 5 ? 315 : 68;
}

bool IsMaskedLabel(const QString& label)
{
    // Searching within the label also catches joined ones, such as kind 15's fourth, made of 300
    // and 320. Since the shown text decides, rewording either message can change which fields are
    // masked.
    return label.contains(GetMessageText(300), Qt::CaseInsensitive) ||
           label.contains(GetMessageText(320), Qt::CaseInsensitive);
}

bool HasMaskedField(int kind)
{
    const QStringList labels = ConfidentialKindLabels(kind);
    // A kind out of range has no labels, so the answer is false.
    return std::any_of(labels.begin(), labels.end(), IsMaskedLabel);
}

int ConfidentialKindGroup(int kind)
{
    const ConfidentialKindSpec* spec = FindConfidentialKind(kind);
    return spec ? spec->Group : -1;
}

std::vector<int> ConfidentialGroupKinds(int group)
{
    if (group < 0 || group >= ConfidentialGroupCount)
        return {};
    return kGroupKinds[static_cast<std::size_t>(group)];
}

} // namespace kv
