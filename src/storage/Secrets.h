#pragma once
// Holders for the secrets the session keeps between calls: typed passphrases and PINs, the
// passphrase hashes, working keys. Whatever a holder lets go of (a new value, Wipe, its end) is
// overwritten first. A value handed in by copy leaves the caller's copy behind, so callers move
// their only copy in and read through the references given out.
#include "platform/ByteString.h"
#include "storage/Wipe.h"

#include <QString>
#include <string_view>
#include <utility>

namespace kv {

// A secret byte string: a key, a digest of a passphrase, material.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(ByteString&& bytes) : bytes_(std::move(bytes)) {}
    ~SecretBytes() { Wipe(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // Wipes the old value and takes the new one over (its buffer, not a copy).
    void Assign(ByteString&& bytes)
    {
        Wipe();
        bytes_ = std::move(bytes);
    }
    void Wipe() { WipeString(bytes_); }

    const ByteString& Bytes() const { return bytes_; }
    std::string_view View() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

private:
    ByteString bytes_;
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
