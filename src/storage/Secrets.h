#pragma once
// Holders for the secrets the session keeps between calls: typed passphrases and PINs, the
// passphrase hashes, working keys. Whatever a holder lets go of (a new value, Wipe, its end) is
// overwritten first. A value handed in by copy leaves the caller's copy behind, so callers move
// their only copy in and read through the references given out.
#include "platform/ByteString.h"
#include "platform/SecretMemory.h"
#include "storage/Wipe.h"

#include <QString>
#include <string>
#include <string_view>
#include <utility>

namespace kv {

// A secret byte string: a key, a digest of a passphrase, material, a decrypted value. It is kept
// in the secrets' own pages (platform/SecretMemory.h): out of core files, and locked in memory
// while the limit allows.
class SecretBytes {
public:
    SecretBytes() = default;
    // Copied into the secrets' pages; the buffer handed in is wiped.
    explicit SecretBytes(ByteString&& bytes) { Assign(std::move(bytes)); }
    ~SecretBytes() { Wipe(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // Wipes the old value and takes the new one over; the buffer handed in is wiped.
    void Assign(ByteString&& bytes)
    {
        Wipe();
        bytes_.assign(bytes.data(), bytes.size());
        WipeString(bytes);
    }
    void Wipe() { WipeString(bytes_); }

    std::string_view Bytes() const { return bytes_; }
    std::string_view View() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::basic_string<char, std::char_traits<char>, SecretRoomAllocator<char>> bytes_;
};

// A secret text: what was typed into the passphrase or PIN dialog.
class SecretText {
public:
    SecretText() = default;
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // Wipes the old value and takes the new one over. A text still shared with another QString
    // cannot be overwritten from here: hand in a detached one.
    void Assign(QString&& text)
    {
        Wipe();
        text_ = std::move(text);
    }
    void Wipe() { WipeString(text_); }

    const QString& Text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    qsizetype size() const { return text_.size(); }

private:
    QString text_;
};

} // namespace kv
