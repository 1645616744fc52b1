#pragma once
// The numbered messages of the program.
#include <QString>

namespace kv {

// The text of message id; the empty text for a number below 1 or a number without a text.
QString GetMessageText(int id);

} // namespace kv
