#pragma once
// The Rijndael block cipher with every block and key size of the original design (128, 192 or
// 256 bits each). With a 128-bit block it is AES; the passphrase verifier uses a 192-bit block,
// which no library offers. Table look-ups scan the whole table, so the time taken does not
// depend on the key or the data.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

class Rijndael {
public:
    Rijndael() = default;
    ~Rijndael();
    Rijndael(const Rijndael&) = delete;
    Rijndael& operator=(const Rijndael&) = delete;

    // Expands the key; false (and no usable key) unless both sizes are 128, 192 or 256.
    [[nodiscard]] bool SetKey(const unsigned char* key, int keyBits, int blockBits);
    // The block size of the last SetKey in bytes; 0 while no key is set.
    std::size_t BlockBytes() const { return static_cast<std::size_t>(nb_) * 4; }

    // One block of BlockBytes() bytes; input and output may be the same buffer.
    void EncryptBlock(const unsigned char* input, unsigned char* output) const;
    void DecryptBlock(const unsigned char* input, unsigned char* output) const;

private:
    static constexpr int kMaxColumns = 8;
    static constexpr int kMaxRounds = 14;

    int nb_ = 0; // block size in 32-bit columns
    int nr_ = 0; // rounds
    std::array<std::uint8_t, 4 * kMaxColumns*(kMaxRounds + 1)> roundKeys_{};
};

} // namespace kv
