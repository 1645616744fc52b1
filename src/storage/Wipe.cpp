/*
 * Overwrites QString buffers that have a single holder, then lets go of them.
 */
#include "storage/Wipe.h"

namespace kv {

void ZeroInPlace(QString& text)
{
    if (!text.isDetached())
        return;
    QString::DataPointer& d = text.data_ptr();
    char16_t* start = d.data() - d.freeSpaceAtBegin();
    OPENSSL_cleanse(start, static_cast<std::size_t>(d.constAllocatedCapacity()) * sizeof(char16_t));
}

void WipeString(QString& text)
{
    ZeroInPlace(text);
    text = QString();
}

void WipeFieldTexts(std::vector<QVariant>& fields)
{
    for (QVariant& slot : fields) {
        QString text = slot.toString();
        // Must come before the wipe: while the slot shares the buffer, ZeroInPlace would leave it
        // untouched.
        slot = QVariant();
        WipeString(text);
    }
}

} // namespace kv
