/*
 * Gives the store templates the session's privacy switch and ciphertext fingerprints.
 */
#include "records/RecordStore.h"

#include "storage/Session.h"

#include <functional>

namespace kv {

namespace detail {

bool PrivateRecordsHidden()
{
    return !Session().ShowPrivate;
}

std::size_t CipherHash(std::string_view cipher)
{
    // std::hash is stable only within one run, so fingerprints must not be saved.
    return std::hash<std::string_view>{}(cipher);
}

} // namespace detail

} // namespace kv
