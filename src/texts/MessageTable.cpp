#include "texts/MessageTable.h"

namespace kv {

QString GetMessageText(int) { return QString(); }

} // namespace kv
