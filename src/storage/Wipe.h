#pragma once
// Overwriting secrets before their memory is given back: typed passphrases, their hashes,
// working keys and plaintext. A wiped variable is empty; its old buffer held only zeros when
// it was released.
#include "platform/ByteString.h"
#include "platform/SecureBytes.h"

#include <QString>
#include <QVariant>
#include <openssl/crypto.h>
#include <string>
#include <vector>

namespace kv {

namespace detail {
// Growing to the capacity never reallocates and brings every allocated element, also those
// left past the size by earlier shrinking, inside the size.
template <class Container> void ZeroAndRelease(Container& bytes)
{
    bytes.resize(bytes.capacity());
    OPENSSL_cleanse(bytes.data(), bytes.size() * sizeof(*bytes.data()));
    bytes.clear();
    bytes.shrink_to_fit();
}
} // namespace detail

// Zeroes every byte the vector has allocated, then empties it and releases the memory. An
// empty vector is how holders of key material tell that none is loaded.
template <class Allocator> void WipeBytes(std::vector<unsigned char, Allocator>& bytes)
{
    detail::ZeroAndRelease(bytes);
}

// Zeroes the string's own buffer in place, then empties it.
template <class Allocator>
void WipeString(std::basic_string<char, std::char_traits<char>, Allocator>& text)
{
    detail::ZeroAndRelease(text);
}

// Overwrites every character of the string's buffer with code 0 in place, also the room
// before and after the text; the size stays. A buffer shared with other QStrings (implicit
// sharing) or static text belongs to its other holders too and is left as it is.
void ZeroInPlace(QString& text);
// ZeroInPlace, then the variable lets go of the buffer and is empty.
void WipeString(QString& text);

// Wipes the text of every field read from a record and leaves each field empty.
void WipeFieldTexts(std::vector<QVariant>& fields);

// Overwrites a plaintext byte string when the scope ends, by a return or an exception alike.
class WipeOnExit {
public:
    explicit WipeOnExit(ByteString& bytes) : bytes_(bytes) {}
    ~WipeOnExit() { WipeString(bytes_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    ByteString& bytes_;
};

} // namespace kv
