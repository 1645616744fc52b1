#pragma once
// Room for many small secrets kept together for a while (the texts the search looks in, a piece
// for every record of a section), taken from large mappings of their own rather than from the
// heap. The first write to each small page of fresh memory stops for a fault, and a search that
// keeps hundreds of megabytes of texts spent more time faulting than decrypting; a mapping of
// 4 MiB is advised large pages (platform/LargeBuffer.h), one fault for hundreds of small ones.
// And the heap would keep what a wipe of every record gave back; a mapping goes back to the
// system once its last piece has, but for the one each thread is filling (which it fills again
// from its start once all of its pieces are back).
//
// Every piece is overwritten with zeros when it is given back. Any thread may take or give
// back pieces; a piece belongs to one owner at a time.
#include <cstddef>
#include <string_view>

namespace kv {

class SecretPiece {
public:
    SecretPiece() = default;
    // Room for size bytes, zero-filled, to be written through Data before it is shared.
    explicit SecretPiece(std::size_t size);
    ~SecretPiece() { Release(); }
    SecretPiece(SecretPiece&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
    SecretPiece& operator=(SecretPiece&& other) noexcept;
    SecretPiece(const SecretPiece&) = delete;
    SecretPiece& operator=(const SecretPiece&) = delete;

    char* Data() { return data_; }
    std::size_t Size() const
    {
        return data_ ? *reinterpret_cast<const std::size_t*>(data_ - kHeader) : 0;
    }
    std::string_view View() const { return {data_, Size()}; }
    bool Empty() const { return Size() == 0; }
    // Overwrites the piece and gives it back; the holder is empty after.
    void Release();

    // The header in front of every piece, its size first.
    static constexpr std::size_t kHeader = 16;

private:
    char* data_ = nullptr; // behind a header that holds the size
};

// For tests and measurements: the bytes of the mappings the pieces lie in now.
std::size_t SecretArenaMappedBytes();

// Gives back to the system the mapping every thread is filling, once its last piece is back
// (at once, for one whose pieces are all back): at the lock and the close, when every piece has
// been, the arena then holds nothing. A thread takes a fresh mapping for its next piece.
void GiveBackSecretRoom();

} // namespace kv
