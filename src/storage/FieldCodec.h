#pragma once
// The field cipher. Every encrypted value of table tt, except the sealed values of the user and
// key rows, is written and read through FieldCodec. Each value has its own 16-byte Blowfish key,
// picked out of the database's key material by a random 16-bit key index stored in front of it,
// and its own random IV. A bound value also carries the fPK of its row inside the ciphertext, so
// a value copied into another row no longer opens.
//
//   stored form  = key index (2 bytes, high byte first), IV (8 bytes), Blowfish-CBC of the block
//   plain block  = [row id: 4 bytes, little-endian two's complement]  value bytes  0x03  fill
//   fill         = p bytes of value p, p = 8 - ((id and value length + 1) mod 8), 1 to 8
//
// A stored value is therefore 10 + 8n bytes (n >= 1). Every refusal gives the empty string, so a
// caller cannot tell a damaged value, a value of another row or a locked database from an empty
// value. Stored data depends on every byte of these layouts and on DeriveFieldKey.
//
// Threads: any number of FieldCodec calls may run at once. Each call derives its key into its
// own stack buffer and decrypts straight into the string it returns; the key and any refused
// plaintext are wiped before it returns. The key material itself is shared and read-only while
// values are coded: LoadMasterKeyMaterial and WipeMasterKeyMaterial must not run while any
// FieldCodec call is running on another thread.
#include "platform/ByteString.h"

#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kv {

namespace FieldMode {
inline constexpr int EncryptBound = 1;   // bound to the row id, under a new key index
inline constexpr int DecryptBound = 2;   // a mode-1 value, only in the row it was written for
inline constexpr int EncryptLastKey = 3; // IV and ciphertext only, under the thread's last key
inline constexpr int DecryptLastKey = 4; // a mode-3 value, under the thread's last key
inline constexpr int EncryptUnbound = 5; // not bound to a row, under a new key index
inline constexpr int DecryptUnbound = 6; // a mode-5 value
} // namespace FieldMode

// The message that modes 3 and 4 report when the calling thread has no usable field key.
inline constexpr int NoValidKeyMessage = 34;

inline constexpr std::size_t FieldKeyLength = 16;
inline constexpr std::size_t FieldIvLength = 8;
// Key index and IV in front of the ciphertext.
inline constexpr std::size_t FieldHeaderLength = 2 + FieldIvLength;

// The database's key material (normally 270 bytes), copied into wiping memory. Loading an empty
// string is the same as wiping. Both also wipe the field keys that modes 3 and 4 would reuse.
void LoadMasterKeyMaterial(std::string_view material);
void WipeMasterKeyMaterial();
// Whether material is loaded; while none is, modes 1, 2, 5 and 6 give the empty string.
bool MasterKeyLoaded();
// Whether material is the key material loaded, byte for byte (compared in a time that does not
// tell where they differ).
bool IsMasterKeyMaterial(std::string_view material);

// Codes one value.
// - recordId: the fPK of the row the value belongs to; only modes 1 and 2 use it.
// - mode: one of FieldMode; any other gives the empty string.
// - value: the value's bytes (a byte string as it is); a text becomes its Windows-1252 bytes and
//   Null counts as the empty text.
// - message: when not null, set to NoValidKeyMessage when mode 3 or 4 finds no usable key on
//   this thread (the result is then empty), else to 0.
// Result: the stored form when encrypting, the clear bytes when decrypting, empty on failure.
// Mode 3 or 5 with an empty value encrypts 0 to 12 blanks in its place. Mode 6 gives the empty
// string for a plaintext of one NUL byte. Modes 3 and 4 use the key of the last call of mode
// 1, 2, 5 or 6 on the same thread that derived one.
ByteString FieldCodec(std::int32_t recordId, int mode, std::string_view value,
                      int* message = nullptr);
ByteString FieldCodec(std::int32_t recordId, int mode, const char* value, int* message = nullptr);
ByteString FieldCodec(std::int32_t recordId, int mode, const QString& text, int* message = nullptr);
ByteString FieldCodec(std::int32_t recordId, int mode, const QVariant& value,
                      int* message = nullptr);

// One stored value for FieldCodecBatch: the fPK of its row (read by mode 2 only) and the value
// as the single call takes it. The view must stay valid for the call.
struct StoredField {
    std::int32_t RecordId = 0;
    std::string_view Stored;
};

// Whether stored is the mode-1 coding of the empty value for this row, as opposed to a value
// that is refused (damaged, of another row, no material loaded): FieldCodec gives the empty
// string for both, and a diary day that was emptied keeps exactly such a value.
bool IsEmptyBoundValue(std::int32_t recordId, std::string_view stored);

// Codes many values: result i is exactly FieldCodec(values[i].RecordId, mode, values[i].Stored),
// and afterwards the calling thread's key for modes 3 and 4 is the one that those calls, made
// in order, would have left. The decrypt modes 2 and 6 derive every key first and then set up
// the Blowfish keys of several values at once, which makes them several times faster per value
// than single calls once a batch holds eight values or more; any other mode makes the single
// calls one after another. Refusals are the single call's: the empty string for that value
// alone, whatever the other values are.
// Threads: as for FieldCodec. A call keeps its keys and key schedules in memory of its own
// (wiped before it returns) and reads only the shared material, so any number of batches and
// single calls may run at once on different threads, without a lock.
std::vector<ByteString> FieldCodecBatch(int mode, std::span<const StoredField> values);

// The key that a key index selects from the loaded material; false, with the key untouched,
// when no material is loaded. For each i from 1 to 16, with M the material and m its length:
// r = k mod m, s = M[r] mod 3, q = k div m, j = (q + 1) i + r,
// key[i - 1] = M[(M[j mod m] * 256 + M[(j + s + 1) mod m]) mod m].
bool DeriveFieldKey(std::uint16_t keyIndex, unsigned char (&key)[FieldKeyLength]);

// Mode 1 (bound) or mode 5 (unbound) with a chosen key index and, when iv is not null, a chosen
// 8-byte IV, for known-answer tests and measurements. Empty when no material is loaded.
ByteString EncryptFieldWithKeyIndex(std::int32_t recordId, bool bound, std::string_view value,
                                    std::uint16_t keyIndex, const unsigned char* iv = nullptr);

} // namespace kv
