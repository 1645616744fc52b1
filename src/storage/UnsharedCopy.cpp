/*
 * Copies the characters into new storage; an empty text gives a null QString.
 */
#include "storage/UnsharedCopy.h"

namespace kv {

QString UnsharedCopy(const QString& text)
{
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}

} // namespace kv
