#include "storage/Session.h"

namespace kv {

StorageSession& Session()
{
    static StorageSession session;
    return session;
}

} // namespace kv
