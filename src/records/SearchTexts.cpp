#include "records/SearchTexts.h"

#include "platform/StoredText.h"
#include "storage/PayloadCodec.h"
#include "storage/Wipe.h"

#include <array>
#include <cstring>
#include <optional>

namespace kv {
namespace {

constexpr std::uint32_t kWide = 0x80000000u;

bool IsTextTag(std::uint8_t tag)
{
    return tag == TypeTag::Text || tag == TypeTag::Memo;
}

void PutHeader(char* at, std::uint32_t header)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>(header >> (8 * i) & 0xFF);
}

// Whether every character of text has a stored form of its own: then its stored bytes match as
// the text would.
bool Storable(const QString& text)
{
    for (const QChar c : text)
        if (CharToByte(c.unicode()) == '?' && c != u'?')
            return false;
    return true;
}

// One text as a piece: its stored bytes where it has a stored form, else its code units.
struct Piece {
    std::string_view Stored;     // the payload's own bytes, or
    std::optional<QString> Text; // a text given as a string
    std::size_t Size() const
    {
        if (!Text)
            return Stored.size();
        return static_cast<std::size_t>(Text->size()) * (Storable(*Text) ? 1 : 2);
    }
};

// The pieces laid out one after another in one piece of the arena.
SecretPiece Lay(std::vector<Piece>& pieces)
{
    std::size_t size = 0;
    for (const Piece& piece : pieces)
        size += 4 + piece.Size();
    if (size == 0)
        return SecretPiece();
    SecretPiece texts(size);
    char* out = texts.Data();
    for (Piece& piece : pieces) {
        const std::size_t length = piece.Size();
        if (!piece.Text) {
            PutHeader(out, static_cast<std::uint32_t>(length));
            std::memcpy(out + 4, piece.Stored.data(), length);
        } else if (length == static_cast<std::size_t>(piece.Text->size())) {
            PutHeader(out, static_cast<std::uint32_t>(length));
            for (qsizetype i = 0; i < piece.Text->size(); ++i)
                out[4 + i] = static_cast<char>(CharToByte(piece.Text->at(i).unicode()));
        } else {
            PutHeader(out, static_cast<std::uint32_t>(length) | kWide);
            std::memcpy(out + 4, piece.Text->constData(), length);
        }
        if (piece.Text)
            WipeString(*piece.Text);
        out += 4 + length;
    }
    return texts;
}

} // namespace

SecretPiece PayloadSearchTexts(std::string_view payload, const SearchFieldSet& fields)
{
    thread_local std::vector<PayloadFieldView> views;
    if (SplitPayload(payload, views) <= 0)
        return SecretPiece();
    // The last field of each number is the one its reader keeps.
    std::array<const PayloadFieldView*, 256> last{};
    for (const PayloadFieldView& view : views)
        if (fields.test(view.Number))
            last[view.Number] = &view;
    std::vector<Piece> pieces;
    for (const PayloadFieldView* view : last) {
        if (!view)
            continue;
        if (IsTextTag(view->Tag)) {
            if (!view->Value.empty())
                pieces.push_back({view->Value, std::nullopt});
            continue;
        }
        std::optional<QString> text = PayloadSlotText(view->Tag, view->Value);
        if (text && !text->isEmpty())
            pieces.push_back({std::string_view(), std::move(text)});
        else if (text)
            WipeString(*text);
    }
    SecretPiece texts = Lay(pieces);
    views.clear();
    return texts;
}

SecretPiece SearchTextsOf(const std::vector<QString>& texts)
{
    std::vector<Piece> pieces;
    for (const QString& text : texts)
        if (!text.isEmpty())
            pieces.push_back({std::string_view(), text});
    return Lay(pieces);
}

std::vector<QString> SearchTextStrings(std::string_view texts)
{
    std::vector<QString> strings;
    AnySearchText(texts, [&strings](std::string_view bytes, bool wide) {
        if (!wide) {
            strings.push_back(BytesToText(bytes));
        } else {
            QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
            std::memcpy(text.data(), bytes.data(), bytes.size() / 2 * 2);
            strings.push_back(std::move(text));
        }
        return false;
    });
    return strings;
}

} // namespace kv
