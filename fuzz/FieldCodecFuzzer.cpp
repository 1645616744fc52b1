// FieldCodec and the sealed strings with a fixed key: every decryption on any bytes, and the
// check that whatever is encrypted opens again to the same bytes. The first four bytes of an
// input are the record id, the two after them the key index; the rest is the value.
#include "FuzzSupport.h"
#include "storage/Encodings.h"
#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"
#include "storage/SealedString.h"

#include <cstdio>
#include <cstdlib>

using namespace kv;

namespace {

constexpr std::int32_t kSeedId = 0x01020304;

ByteString FixedMaterial()
{
    ByteString material(270, '\0');
    for (std::size_t i = 0; i < material.size(); ++i)
        material[i] = static_cast<char>((i * 167 + 13) & 0xFF);
    return material;
}

// The material is loaded once; nothing in a run wipes it.
void LoadFixedKey()
{
    static const bool loaded = [] {
        LoadMasterKeyMaterial(FixedMaterial());
        return true;
    }();
    (void)loaded;
}

ByteString Header(std::int32_t id, std::uint16_t keyIndex)
{
    ByteString header;
    for (int shift = 0; shift < 32; shift += 8)
        header += static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
    header += static_cast<char>(keyIndex >> 8);
    header += static_cast<char>(keyIndex & 0xFF);
    return header;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void WriteSeeds()
{
    LoadFixedKey();
    const ByteString payload = PackField(QStringLiteral("a memo"), TypeTag::Text, 2).value() +
                               PackField(17, TypeTag::Long, 3).value();
    kvfuzz::WriteSeed(QStringLiteral("bound"),
                      Header(kSeedId, 7) + FieldCodec(kSeedId, FieldMode::EncryptBound, payload));
    kvfuzz::WriteSeed(QStringLiteral("unbound"),
                      Header(0, 65535) + FieldCodec(0, FieldMode::EncryptUnbound, payload));
    kvfuzz::WriteSeed(QStringLiteral("sealed"),
                      Header(kSeedId, 1) + EncryptStringAes(payload, kvfuzz::PassphraseHash()));
    kvfuzz::WriteSeed(QStringLiteral("plain"), Header(-1, 0) + payload);
}

KELVANE_FUZZ_SEEDS(WriteSeeds)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LoadFixedKey();
    if (size < 6)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::int32_t id = StringToLong(input.substr(0, 4)).valueOr(0);
    const auto keyIndex = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
    const std::string_view value = input.substr(6);
    const ByteString hash = kvfuzz::PassphraseHash();

    for (int mode : {FieldMode::DecryptBound, FieldMode::DecryptUnbound, FieldMode::DecryptLastKey})
        (void)FieldCodec(id, mode, value);
    (void)DecryptStringAes(value, hash);

    if (value.empty())
        return 0;
    for (bool bound : {true, false}) {
        const ByteString sealed = EncryptFieldWithKeyIndex(id, bound, value, keyIndex);
        const ByteString opened =
            FieldCodec(id, bound ? FieldMode::DecryptBound : FieldMode::DecryptUnbound, sealed);
        // A single NUL byte is how an unbound empty value is stored; it opens as empty.
        const bool emptyMark = !bound && value == std::string_view("\0", 1);
        if (opened != (emptyMark ? std::string_view() : value))
            Fail("a field value does not open to what was encrypted");
    }
    // Each seal costs a key derivation of 2048 rounds: one input in sixteen is enough to check
    // the round trip without slowing the search down.
    if (keyIndex % 16 == 0 && DecryptStringAes(EncryptStringAes(value, hash), hash) != value)
        Fail("a sealed string does not open to what was sealed");
    return 0;
}
