#include "storage/FieldCodec.h"

#include "platform/Cipher.h"
#include "platform/SecretMemory.h"
#include "platform/SecureBytes.h"
#include "storage/RandomValues.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <openssl/crypto.h>
#include <optional>
#include <vector>

namespace kv {
namespace {

constexpr unsigned char kEndMarker = 0x03;
constexpr std::size_t kIdLength = 4;
constexpr int kMaxBlanks = 13; // an empty unbound value becomes 0 to 12 blanks

SecureBytes& Material()
{
    static SecureBytes material;
    return material;
}

unsigned char* Bytes(ByteString& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}

const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The key of the last keyed call on a thread, kept only because modes 3 and 4 reuse it. Every
// thread's copy is listed so that wiping the material can wipe them all.
struct LastFieldKey;

struct LastKeyRegistry {
    std::mutex lock;
    std::vector<LastFieldKey*> keys;
};

LastKeyRegistry& Registry()
{
    // Never destroyed: a thread that ends after the program's statics are gone (a pool thread
    // joined by a static made before this one) still takes its key out of the list.
    static LastKeyRegistry* const registry = new LastKeyRegistry;
    return *registry;
}

struct LastFieldKey {
    // In the secrets' pages, with the material it was derived from.
    unsigned char* const bytes = static_cast<unsigned char*>(TakeSecretRoom(FieldKeyLength));
    bool usable = false;

    LastFieldKey()
    {
        LastKeyRegistry& r = Registry();
        std::lock_guard guard(r.lock);
        r.keys.push_back(this);
    }
    ~LastFieldKey()
    {
        Forget();
        {
            LastKeyRegistry& r = Registry();
            std::lock_guard guard(r.lock);
            r.keys.erase(std::remove(r.keys.begin(), r.keys.end(), this), r.keys.end());
        }
        GiveBackSecretRoom(bytes, FieldKeyLength);
    }
    LastFieldKey(const LastFieldKey&) = delete;
    LastFieldKey& operator=(const LastFieldKey&) = delete;

    void Remember(const unsigned char (&key)[FieldKeyLength])
    {
        std::memcpy(bytes, key, FieldKeyLength);
        usable = true;
    }
    void Forget()
    {
        OPENSSL_cleanse(bytes, FieldKeyLength);
        usable = false;
    }
};

thread_local LastFieldKey lastKey;

void ForgetAllLastKeys()
{
    LastKeyRegistry& r = Registry();
    std::lock_guard guard(r.lock);
    for (LastFieldKey* key : r.keys)
        key->Forget();
}

// A field key on the stack, wiped when it goes out of scope.
struct FieldKey {
    unsigned char bytes[FieldKeyLength];
    FieldKey() = default;
    FieldKey(const FieldKey&) = delete;
    FieldKey& operator=(const FieldKey&) = delete;
    ~FieldKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool DeriveAndRemember(std::uint16_t keyIndex, FieldKey& key)
{
    if (!DeriveFieldKey(keyIndex, key.bytes))
        return false;
    lastKey.Remember(key.bytes);
    return true;
}

std::uint16_t NewKeyIndex()
{
    return static_cast<std::uint16_t>(RandomDraw() * 65536);
}

void WriteLittleEndian(unsigned char* out, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < kIdLength; ++i)
        out[i] = static_cast<unsigned char>(u >> (8 * i));
}

std::int32_t ReadLittleEndian(const unsigned char* in)
{
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < kIdLength; ++i)
        u |= std::uint32_t{in[i]} << (8 * i);
    return static_cast<std::int32_t>(u);
}

void Discard(ByteString& plain)
{
    OPENSSL_cleanse(plain.data(), plain.size());
    plain.clear();
}

// IV and ciphertext of [id] value 0x03 fill (the id only when bound), written after `prefix`
// bytes of a new string whose first `prefix` bytes the caller fills. The plain block is built
// inside the result and encrypted in place, so it exists nowhere else.
ByteString EncryptField(const FieldKey& key, std::size_t prefix, bool bound, std::int32_t id,
                        std::string_view value, const unsigned char* iv)
{
    std::size_t blanks = 0;
    if (!bound && value.empty())
        blanks = static_cast<std::size_t>(RandomDraw() * kMaxBlanks);
    const std::size_t plainLength = (bound ? kIdLength : 0) + value.size() + blanks;
    const std::size_t fill = BlowfishBlock - (plainLength + 1) % BlowfishBlock;
    const std::size_t blockLength = plainLength + 1 + fill;

    ByteString result(prefix + FieldIvLength + blockLength, '\0');
    unsigned char* ivOut = Bytes(result) + prefix;
    if (iv)
        std::memcpy(ivOut, iv, FieldIvLength);
    else
        RNG_KeyGenerate(ivOut, FieldIvLength);
    unsigned char* block = ivOut + FieldIvLength;
    unsigned char* at = block;
    if (bound) {
        WriteLittleEndian(at, id);
        at += kIdLength;
    }
    if (!value.empty())
        std::memcpy(at, value.data(), value.size());
    at += value.size();
    std::memset(at, ' ', blanks);
    at += blanks;
    *at++ = kEndMarker;
    std::memset(at, static_cast<int>(fill), fill);

    if (!BLF_BytesMode(block, block, blockLength, key.bytes, FieldKeyLength,
                       CipherDirection::Encrypt, ivOut)) {
        Discard(result);
        return {};
    }
    return result;
}

// The length of the ciphertext behind the IV, or -1 when there is none or it is not whole
// blocks.
long CipherLength(std::string_view ivAndCipher)
{
    if (ivAndCipher.size() <= FieldIvLength)
        return -1;
    const std::size_t n = ivAndCipher.size() - FieldIvLength;
    if (n % BlowfishBlock != 0)
        return -1;
    return static_cast<long>(n);
}

// A decrypted block in `plain` cut to the bytes before the end marker. Returns their count, or
// a negative reason with `plain` wiped and empty: -5 a fill count longer than the block, -2 no
// end marker before the fill, -3 nothing before the marker. The fill bytes themselves are not
// examined.
long Unpad(ByteString& plain)
{
    const auto* out = Bytes(plain);
    const long marker = static_cast<long>(plain.size()) - out[plain.size() - 1] - 1;
    long reason = 0;
    if (marker < 0)
        reason = -5;
    else if (out[marker] != kEndMarker)
        reason = -2;
    else if (marker == 0)
        reason = -3;
    if (reason != 0) {
        Discard(plain);
        return reason;
    }
    plain.resize(static_cast<std::size_t>(marker));
    return marker;
}

// IV and ciphertext decrypted into `plain`, which ends up holding the bytes before the end
// marker. Returns their count, or a negative reason with `plain` wiped and empty: -1 no
// ciphertext or not whole blocks, else those of Unpad.
long DecryptField(const FieldKey& key, std::string_view ivAndCipher, ByteString& plain)
{
    const long n = CipherLength(ivAndCipher);
    if (n < 0)
        return -1;
    plain.assign(static_cast<std::size_t>(n), '\0');
    if (!BLF_BytesMode(Bytes(plain), Bytes(ivAndCipher) + FieldIvLength, plain.size(), key.bytes,
                       FieldKeyLength, CipherDirection::Decrypt, Bytes(ivAndCipher))) {
        Discard(plain);
        return -1;
    }
    return Unpad(plain);
}

// Whether a keyed value (key index, IV, ciphertext) gets as far as its key: material loaded, at
// least 3 bytes, and 2 + whole blocks.
bool KeyedShape(std::string_view value)
{
    return MasterKeyLoaded() && value.size() >= 3 && (value.size() - 2) % BlowfishBlock == 0;
}

std::uint16_t KeyIndexOf(std::string_view value)
{
    return static_cast<std::uint16_t>(Bytes(value)[0] * 256 + Bytes(value)[1]);
}

// A keyed value decrypted into `plain`. nullopt when the value is refused before decryption:
// no material, shorter than 3 bytes, or not 2 + whole blocks.
std::optional<long> DecryptKeyedField(std::string_view value, ByteString& plain)
{
    if (!KeyedShape(value))
        return std::nullopt;
    FieldKey key;
    if (!DeriveAndRemember(KeyIndexOf(value), key))
        return std::nullopt;
    return DecryptField(key, value.substr(2), plain);
}

// Mode 2 from the outcome of DecryptKeyedField, in place: `plain` ends up as the value without
// its row id, or wiped and empty. Working in place keeps every copy of the plaintext in the one
// string that is returned.
void FinishBound(std::int32_t recordId, std::optional<long> length, ByteString& plain)
{
    if (!length)
        return;
    if (*length < static_cast<long>(kIdLength) || ReadLittleEndian(Bytes(plain)) != recordId) {
        Discard(plain);
        return;
    }
    const std::size_t rest = plain.size() - kIdLength;
    std::memmove(plain.data(), plain.data() + kIdLength, rest);
    OPENSSL_cleanse(plain.data() + rest, kIdLength);
    plain.resize(rest);
}

// Mode 6 from the outcome of DecryptKeyedField, in place.
void FinishUnbound(std::optional<long> length, ByteString& plain)
{
    if (length && *length >= 0 && plain.size() == 1 && plain[0] == '\0')
        Discard(plain);
}

ByteString DecryptBound(std::int32_t recordId, std::string_view value)
{
    ByteString plain;
    FinishBound(recordId, DecryptKeyedField(value, plain), plain);
    return plain;
}

ByteString DecryptUnbound(std::string_view value)
{
    ByteString plain;
    FinishUnbound(DecryptKeyedField(value, plain), plain);
    return plain;
}

// Modes 2 and 6 over many values: the same steps as DecryptKeyedField and the finish of the
// mode, but every key is derived first and the Blowfish work of all values runs as one batch.
std::vector<ByteString> DecryptKeyedBatch(int mode, std::span<const StoredField> values)
{
    const std::size_t count = values.size();
    std::vector<ByteString> results(count);
    std::vector<std::optional<long>> lengths(count);
    std::vector<FieldKey> keys(count);
    std::vector<BlowfishTask> tasks;
    std::vector<std::size_t> owners; // the value of each task
    tasks.reserve(count);
    owners.reserve(count);
    const FieldKey* lastDerived = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view value = values[i].Stored;
        if (!KeyedShape(value) || !DeriveFieldKey(KeyIndexOf(value), keys[i].bytes))
            continue;
        lastDerived = &keys[i];
        const std::string_view ivAndCipher = value.substr(2);
        const long n = CipherLength(ivAndCipher);
        if (n < 0) {
            lengths[i] = -1;
            continue;
        }
        // The plaintext is decrypted straight into the result, as in a single call. The
        // strings are all sized before any is written, and the vector never grows, so the
        // buffers stay where the tasks point.
        results[i].assign(static_cast<std::size_t>(n), '\0');
        tasks.push_back({Bytes(results[i]), Bytes(ivAndCipher) + FieldIvLength, results[i].size(),
                         keys[i].bytes, FieldKeyLength, Bytes(ivAndCipher), false});
        owners.push_back(i);
    }
    if (lastDerived)
        lastKey.Remember(lastDerived->bytes);

    BLF_BytesModeBatch(tasks, CipherDirection::Decrypt);
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        ByteString& plain = results[owners[t]];
        if (tasks[t].Done) {
            lengths[owners[t]] = Unpad(plain);
        } else {
            Discard(plain);
            lengths[owners[t]] = -1;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (mode == FieldMode::DecryptBound)
            FinishBound(values[i].RecordId, lengths[i], results[i]);
        else
            FinishUnbound(lengths[i], results[i]);
    }
    return results;
}

ByteString WithLastKey(int mode, std::string_view value, int* message)
{
    if (!lastKey.usable) {
        if (message)
            *message = NoValidKeyMessage;
        return {};
    }
    FieldKey key;
    std::memcpy(key.bytes, lastKey.bytes, FieldKeyLength);
    if (mode == FieldMode::EncryptLastKey)
        return EncryptField(key, 0, false, 0, value, nullptr);
    ByteString plain;
    DecryptField(key, value, plain);
    return plain;
}

} // namespace

bool IsEmptyBoundValue(std::int32_t recordId, std::string_view stored)
{
    ByteString plain;
    const std::optional<long> length = DecryptKeyedField(stored, plain);
    const bool empty = length && *length == static_cast<long>(kIdLength) &&
                       ReadLittleEndian(Bytes(plain)) == recordId;
    Discard(plain);
    return empty;
}

void LoadMasterKeyMaterial(std::string_view material)
{
    ForgetAllLastKeys();
    SecureBytes& m = Material();
    WipeBytes(m);
    m.assign(Bytes(material), Bytes(material) + material.size());
}

void WipeMasterKeyMaterial()
{
    ForgetAllLastKeys();
    WipeBytes(Material());
}

bool MasterKeyLoaded()
{
    return !Material().empty();
}

bool IsMasterKeyMaterial(std::string_view material)
{
    const SecureBytes& loaded = Material();
    return !loaded.empty() && loaded.size() == material.size() &&
           CRYPTO_memcmp(loaded.data(), material.data(), material.size()) == 0;
}

bool DeriveFieldKey(std::uint16_t keyIndex, unsigned char (&key)[FieldKeyLength])
{
    const SecureBytes& material = Material();
    const std::size_t m = material.size();
    if (m == 0)
        return false;
    const unsigned char* M = material.data();
    const std::size_t k = keyIndex;
    const std::size_t r = k % m;
    const std::size_t s = M[r] % 3;
    const std::size_t q = k / m;
    for (std::size_t i = 1; i <= FieldKeyLength; ++i) {
        const std::size_t j = (q + 1) * i + r;
        const std::size_t hi = M[j % m];
        const std::size_t lo = M[(j + s + 1) % m];
        key[i - 1] = M[(hi * 256 + lo) % m];
    }
    return true;
}

ByteString EncryptFieldWithKeyIndex(std::int32_t recordId, bool bound, std::string_view value,
                                    std::uint16_t keyIndex, const unsigned char* iv)
{
    FieldKey key;
    if (!DeriveAndRemember(keyIndex, key))
        return {};
    ByteString result = EncryptField(key, 2, bound, recordId, value, iv);
    if (!result.empty()) {
        result[0] = static_cast<char>(keyIndex >> 8);
        result[1] = static_cast<char>(keyIndex & 0xFF);
    }
    return result;
}

ByteString FieldCodec(std::int32_t recordId, int mode, std::string_view value, int* message)
{
    if (message)
        *message = 0;
    switch (mode) {
    case FieldMode::EncryptBound:
    case FieldMode::EncryptUnbound:
        if (!MasterKeyLoaded())
            return {};
        return EncryptFieldWithKeyIndex(recordId, mode == FieldMode::EncryptBound, value,
                                        NewKeyIndex());
    case FieldMode::DecryptBound:
        return DecryptBound(recordId, value);
    case FieldMode::DecryptUnbound:
        return DecryptUnbound(value);
    case FieldMode::EncryptLastKey:
    case FieldMode::DecryptLastKey:
        return WithLastKey(mode, value, message);
    default:
        return {};
    }
}

std::vector<ByteString> FieldCodecBatch(int mode, std::span<const StoredField> values)
{
    if (mode == FieldMode::DecryptBound || mode == FieldMode::DecryptUnbound)
        return DecryptKeyedBatch(mode, values);
    std::vector<ByteString> results;
    results.reserve(values.size());
    for (const StoredField& value : values)
        results.push_back(FieldCodec(value.RecordId, mode, value.Stored));
    return results;
}

ByteString FieldCodec(std::int32_t recordId, int mode, const char* value, int* message)
{
    return FieldCodec(recordId, mode, value ? std::string_view(value) : std::string_view(),
                      message);
}

ByteString FieldCodec(std::int32_t recordId, int mode, const QString& text, int* message)
{
    ByteString bytes = TextToBytes(text);
    ByteString result = FieldCodec(recordId, mode, std::string_view(bytes), message);
    WipeString(bytes);
    return result;
}

ByteString FieldCodec(std::int32_t recordId, int mode, const QVariant& value, int* message)
{
    QString text = ValueText(value); // Null gives the empty text
    ByteString result = FieldCodec(recordId, mode, text, message);
    WipeString(text);
    return result;
}

} // namespace kv
