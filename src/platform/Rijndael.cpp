/*
 * The substitution tables are computed at compile time from arithmetic in GF(2^8) and checked at
 * four entries. SetKey lays the round keys end to end, one block's length each; EncryptBlock walks
 * them forward and DecryptBlock backward, undoing the steps. Both work on a local copy of the
 * block and wipe it after writing the result. Until SetKey has succeeded, both return without
 * touching the output.
 */
#include "platform/Rijndael.h"

#include <cstring>
#include <openssl/crypto.h>

namespace kv {
namespace {

using Byte = std::uint8_t;
using Table = std::array<Byte, 256>;

constexpr Byte Times2(Byte a)
{
    // The negated top bit is a mask of all ones or zero, so the reduction needs no branch: 0x40
    // gives 0x80, and 0x80 gives 0x1B.
    return static_cast<Byte>((a << 1) ^ (0x1B & -(a >> 7)));
}

// Multiplication in GF(2^8); the branch-free form keeps secret operands out of the timing.
constexpr Byte Multiply(Byte a, Byte b)
{
    Byte product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        product ^= static_cast<Byte>(a & -(b & 1));
        b >>= 1;
        a = Times2(a);
    }
    return product;
}

constexpr Byte RotateLeft(Byte a, int count)
{
    return static_cast<Byte>((a << count) | (a >> (8 - count)));
}

// Powers of the generator 3 and their logarithms: the multiplicative inverse of x is
// 3^(255 - log x). A search over every product would outrun the compilers' limits on
// compile-time evaluation.
struct LogTables {
    Table power{};
    Table log{};
};

constexpr LogTables MakeLogTables()
{
    LogTables t;
    Byte value = 1;
    for (int i = 0; i < 255; ++i) {
        t.power[i] = value;
        t.log[value] = static_cast<Byte>(i);
        // Times 3. The 255 steps meet each nonzero value once, so log[0] is never set and must not
        // be used.
        value = static_cast<Byte>(Times2(value) ^ value);
    }
    return t;
}

constexpr Table MakeSubstitution()
{
    const LogTables t = MakeLogTables();
    Table box{};
    for (int x = 0; x < 256; ++x) {
        // Zero has no inverse and stands for itself. The remainder matters for x = 1: its log is
        // 0, and power[255] is never filled.
        const Byte inverse = x == 0 ? Byte{0} : t.power[(255 - t.log[x]) % 255];
        box[x] = static_cast<Byte>(inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^
                                   RotateLeft(inverse, 3) ^ RotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

constexpr Table MakeInverse(const Table& box)
{
    Table inverse{};
    for (int x = 0; x < 256; ++x)
        inverse[box[x]] = static_cast<Byte>(x);
    return inverse;
}

constexpr Table kSubstitution = MakeSubstitution();
constexpr Table kInverseSubstitution = MakeInverse(kSubstitution);
static_assert(kSubstitution[0x00] == 0x63 && kSubstitution[0x01] == 0x7C &&
              kSubstitution[0x53] == 0xED && kSubstitution[0xFF] == 0x16);

// Reads every entry so that the cache shows nothing of the index.
Byte Lookup(const Table& table, Byte index)
{
    Byte result = 0;
    for (unsigned i = 0; i < 256; ++i) {
        // Only where i equals index does the subtraction wrap and leave bit 8 set; differences of
        // 1 to 255 leave it clear. Negated below, equal keeps or drops the entry.
        const unsigned equal = ((i ^ index) - 1u) >> 8 & 1u;
        result |= static_cast<Byte>(table[i] & -equal);
    }
    return result;
}

// Columns that row `row` moves by; the 256-bit block moves rows 2 and 3 one further.
int Shift(int row, int columns)
{
    return columns == 8 && row >= 2 ? row + 1 : row;
}

// The block column by column, as it lies in the input: row 2 of column 1 is byte 6. Only the first
// 4 * columns bytes are in use.
struct State {
    Byte bytes[32];
    int columns;

    Byte& at(int row, int column) { return bytes[4 * column + row]; }
};

void AddRoundKey(State& state, const Byte* key)
{
    for (int i = 0; i < 4 * state.columns; ++i)
        state.bytes[i] ^= key[i];
}

void Substitute(State& state, const Table& table)
{
    for (int i = 0; i < 4 * state.columns; ++i)
        state.bytes[i] = Lookup(table, state.bytes[i]);
}

void ShiftRows(State& state, bool inverse)
{
    const int nb = state.columns;
    for (int row = 1; row < 4; ++row) {
        Byte old[8];
        for (int c = 0; c < nb; ++c)
            old[c] = state.at(row, c);
        // Encryption moves a row left, decryption right. Adding nb keeps the index from going
        // negative: with 4 columns, row 1 of column 0 comes back from old[3].
        const int shift = Shift(row, nb);
        for (int c = 0; c < nb; ++c)
            state.at(row, c) = inverse ? old[(c - shift + nb) % nb] : old[(c + shift) % nb];
    }
}

void MixColumns(State& state)
{
    for (int c = 0; c < state.columns; ++c) {
        Byte* a = &state.at(0, c);
        // Copied first, since each new byte depends on all four old ones. Times 3 is written as
        // Times2(x) ^ x.
        const Byte a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = static_cast<Byte>(Times2(a0) ^ Times2(a1) ^ a1 ^ a2 ^ a3);
        a[1] = static_cast<Byte>(a0 ^ Times2(a1) ^ Times2(a2) ^ a2 ^ a3);
        a[2] = static_cast<Byte>(a0 ^ a1 ^ Times2(a2) ^ Times2(a3) ^ a3);
        a[3] = static_cast<Byte>(Times2(a0) ^ a0 ^ a1 ^ a2 ^ Times2(a3));
    }
}

void InverseMixColumns(State& state)
{
    for (int c = 0; c < state.columns; ++c) {
        Byte* a = &state.at(0, c);
        const Byte a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        // The factors 14, 11, 13 and 9 form the inverse of the matrix of 2, 3, 1 and 1 in
        // MixColumns.
        a[0] = Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9);
        a[1] = Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13);
        a[2] = Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11);
        a[3] = Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14);
    }
}

bool ValidSize(int bits)
{
    return bits == 128 || bits == 192 || bits == 256;
}

} // namespace

Rijndael::~Rijndael()
{
    OPENSSL_cleanse(roundKeys_.data(), roundKeys_.size());
}

bool Rijndael::SetKey(const unsigned char* key, int keyBits, int blockBits)
{
    // The old key goes before the arguments are checked, so a refused call leaves none behind.
    OPENSSL_cleanse(roundKeys_.data(), roundKeys_.size());
    nb_ = nr_ = 0;
    if (!ValidSize(keyBits) || !ValidSize(blockBits) || key == nullptr)
        return false;
    const int nk = keyBits / 32;
    const int nb = blockBits / 32;
    // The longer of key and block sets the rounds: a 128-bit key with a 192-bit block gives 12
    // rounds and 6 * 13 = 78 words. The largest case, 8 * 15 = 120 words, fills roundKeys_
    // exactly.
    const int nr = (nk > nb ? nk : nb) + 6;
    const int words = nb * (nr + 1);

    Byte* w = roundKeys_.data();
    std::memcpy(w, key, static_cast<std::size_t>(4 * nk));
    Byte roundConstant = 1;
    for (int i = nk; i < words; ++i) {
        Byte t[4] = {w[4 * (i - 1)], w[4 * (i - 1) + 1], w[4 * (i - 1) + 2], w[4 * (i - 1) + 3]};
        if (i % nk == 0) {
            const Byte first = t[0];
            t[0] = Lookup(kSubstitution, t[1]) ^ roundConstant;
            t[1] = Lookup(kSubstitution, t[2]);
            t[2] = Lookup(kSubstitution, t[3]);
            t[3] = Lookup(kSubstitution, first);
            // Doubling in the field carries on past 0x80 with 0x1B, which a wide block needs: a
            // 128-bit key with a 256-bit block uses 29 constants.
            roundConstant = Times2(roundConstant);
        } else if (nk > 6 && i % nk == 4) {
            for (Byte& b : t)
                b = Lookup(kSubstitution, b);
        }
        for (int j = 0; j < 4; ++j)
            w[4 * i + j] = w[4 * (i - nk) + j] ^ t[j];
        OPENSSL_cleanse(t, sizeof t);
    }
    // Set only once the schedule is complete, because a nonzero nb_ tells the block functions that
    // a key is there.
    nb_ = nb;
    nr_ = nr;
    return true;
}

void Rijndael::EncryptBlock(const unsigned char* input, unsigned char* output) const
{
    if (nb_ == 0)
        return;
    State state{};
    state.columns = nb_;
    const std::size_t size = BlockBytes();
    std::memcpy(state.bytes, input, size);
    AddRoundKey(state, roundKeys_.data());
    for (int round = 1; round <= nr_; ++round) {
        Substitute(state, kSubstitution);
        ShiftRows(state, false);
        // The last round does not mix, which is why DecryptBlock can start with ShiftRows right
        // after removing the last round key.
        if (round != nr_)
            MixColumns(state);
        AddRoundKey(state, roundKeys_.data() + size * static_cast<std::size_t>(round));
    }
    std::memcpy(output, state.bytes, size);
    OPENSSL_cleanse(&state, sizeof state);
}

void Rijndael::DecryptBlock(const unsigned char* input, unsigned char* output) const
{
    if (nb_ == 0)
        return;
    State state{};
    state.columns = nb_;
    const std::size_t size = BlockBytes();
    std::memcpy(state.bytes, input, size);
    AddRoundKey(state, roundKeys_.data() + size * static_cast<std::size_t>(nr_));
    for (int round = nr_ - 1; round >= 0; --round) {
        ShiftRows(state, true);
        Substitute(state, kInverseSubstitution);
        AddRoundKey(state, roundKeys_.data() + size * static_cast<std::size_t>(round));
        // Encryption added this round's key after mixing, so the key comes off before the mixing
        // is undone. Key 0 was added before any mixing.
        if (round != 0)
            InverseMixColumns(state);
    }
    std::memcpy(output, state.bytes, size);
    OPENSSL_cleanse(&state, sizeof state);
}

} // namespace kv
