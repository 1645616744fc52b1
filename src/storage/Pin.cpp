/*
 * Makes, stores and checks the section PIN, with all state in the one Session(). UnpackUserOptions
 * validates every field before it touches the session and turns to SetNewPin, which uses
 * DerivePin, when one is lacking. PackUserOptions writes the same field numbers and types, so the
 * two must change together. CheckPin compares with the PIN in the session, so options must be
 * unpacked or made before it runs.
 */
#include "storage/Pin.h"

#include "storage/Hashes.h"
#include "storage/PassphraseEntry.h"
#include "storage/PayloadCodec.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <cmath>
#include <vector>

namespace kv {
namespace {

constexpr int kOptionFieldCount = 4;

// A whole number read from a slot text, if it lies within the bounds.
template <typename T> std::optional<T> SlotNumber(const QVariant& slot, double lower, double upper)
{
    const auto number = ParseGeneralNumber(slot.toString());
    if (!number || std::trunc(*number) != *number || *number < lower || *number > upper)
        return std::nullopt;
    return static_cast<T>(*number);
}

} // namespace

int UnpackUserOptions(std::string_view packed)
{
    std::vector<QVariant> fields(kOptionFieldCount);
    const int count = UnpackRecord(fields, packed, false);
    // A positive count proves little, since a vector sized to 4 returns 4 whatever fields were
    // present; hence the test of each slot for an empty text.
    bool complete = count > 0;
    for (const QVariant& slot : fields)
        complete = complete && !slot.toString().isEmpty();

    std::optional<std::uint8_t> pinState;
    std::optional<std::int32_t> pinApp;
    std::optional<bool> everyAccess;
    if (complete) {
        pinState = SlotNumber<std::uint8_t>(fields[0], 0, 255);
        pinApp = SlotNumber<std::int32_t>(fields[2], -2147483648.0, 2147483647.0);
        everyAccess = ValueToBoolean(fields[3]);
    }
    if (!pinState || !pinApp || !everyAccess) {
        WipeFieldTexts(fields);
        return SetNewPin();
    }

    UserOptionsValues& options = Session().UserOptions;
    options.PinState = *pinState;
    WipeString(options.Pin);
    options.Pin = fields[1].toString();
    options.PinApp = *pinApp;
    options.PINeveryaccess = *everyAccess;
    WipeFieldTexts(fields);
    return 0;
}

ByteString PackUserOptions()
{
    const UserOptionsValues& options = Session().UserOptions;
    ByteString packed;
    // A value that fails to pack is left out, and UnpackUserOptions then makes new options.
    packed += PackField(int(options.PinState), TypeTag::Byte, 0).valueOr({});
    packed += PackField(options.Pin, TypeTag::Text, 1).valueOr({});
    packed += PackField(options.PinApp, TypeTag::Long, 2).valueOr({});
    packed += PackField(options.PINeveryaccess, TypeTag::Boolean, 3).valueOr({});
    return packed;
}

int SetNewPin()
{
    StorageSession& s = Session();
    if (s.PassphraseHash160.empty()) {
        const int code = ShowPassphraseDialog(false);
        if (code != 0)
            return code;
        s.PassphraseHash160.Assign(HashString160(s.PassphraseText.Text()));
        s.PassphraseText.Wipe();
    }
    UserOptionsValues& options = s.UserOptions;
    WipeString(options.Pin);
    options.Pin = DerivePin(s.PassphraseHash160.View());
    options.PinState = 0;
    options.PinApp = 0;
    options.PINeveryaccess = false;
    return 0;
}

QString DerivePin(std::string_view passphraseHash160)
{
    ByteString once = HashString160(passphraseHash160);
    ByteString digest = HashString160(once);
    WipeString(once);

    int position = 3; // counted from 1
    std::int64_t total = 0;
    // Adds b, b^2, b^3 and b^4 for four digest bytes, b being half the byte. If bytes 3 to 6 are
    // all 20, b is 10 and the sum 11110. The position moves on by 1 to 5 and wraps within 1 to 20.
    // The largest sum, with b = 127, is 262209280.
    for (int power = 1; power <= 4; ++power) {
        const int b = static_cast<unsigned char>(digest[position - 1]) / 2;
        std::int64_t term = 1;
        for (int i = 0; i < power; ++i)
            term *= b;
        total += term;
        position = ((b % 5) + position) % 20 + 1;
    }
    WipeString(digest);
    return QString::number(total);
}

int CheckPin()
{
    StorageSession& s = Session();
    PassphraseDialogRequest request;
    request.Prompt = GetMessageText(126);
    request.Confirm = false;
    request.CheckQuality = false;
    request.MinimumLength = false;
    request.TitleVisible = false;

    int result = PinAccepted;
    // An ending program counts as cancelled even after an entry, and no message is shown then.
    if (!Shell().ShowPassphraseDialog(request) || ProgramEnding()) {
        result = PinCancelled;
    } else if (s.PassphraseText.Text() != s.UserOptions.Pin) {
        ShowOkMessage(GetMessageText(125));
        result = PinWrong;
    }
    s.PassphraseText.Wipe();
    return result;
}

} // namespace kv
