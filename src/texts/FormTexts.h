#pragma once
// The captions and tool tips of every window, compiled into the program, with their lookups.
// Data only: putting them onto a window is the shell's (shell/services/ApplyFormTexts.h).
#include <QString>
#include <optional>
#include <span>
#include <string_view>

namespace kv {

inline constexpr int kNoIndex = -1;

enum class FormTextProperty { Caption, ToolTipText };

// One row of the table. Exactly one of the following holds: control is empty (the window's title
// row); index is an array element's index; item is a 1-based toolbar button or tab number; or
// neither (a single control).
struct FormTextRow {
    std::string_view form;
    std::string_view control;
    int index;
    int item;
    FormTextProperty property;
    std::string_view text; // UTF-8; a line break is CR LF
};

// Every row, block after block, in table order.
std::span<const FormTextRow> FormTextRows();

// The rows of one window, in table order; empty when the name (compared exactly) has no block.
std::span<const FormTextRow> FormTextBlock(std::string_view form);

struct FormTextKey {
    std::string_view control; // empty: the window's title
    int index = kNoIndex;
    int item = kNoIndex;
    FormTextProperty property = FormTextProperty::Caption;
};

// The text of one row, as the table holds it (CR LF line breaks); nullopt when there is no row.
//   FindFormText("frmOptions", {.control = "tbsOptions", .item = 1})  -> "Startup"
std::optional<QString> FindFormText(std::string_view form, const FormTextKey& key);
std::optional<QString> FormCaption(std::string_view form, std::string_view control,
                                   int index = kNoIndex);
std::optional<QString> FormToolTip(std::string_view form, std::string_view control,
                                   int index = kNoIndex);

} // namespace kv
