#include "platform/ByteString.h"

#include "platform/StoredText.h"

#include <algorithm>
#include <array>

namespace kv {
namespace {

// Characters of the bytes 0x80-0x9F; the rest of the page equals Latin-1. The undefined
// bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D keep their own codes.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char16_t ByteToChar(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

unsigned char CharToByte(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<unsigned char>(ch);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    return '?';
}

QString BytesToText(std::string_view bytes)
{
    // Outside 0x80-0x9F the page is Latin-1, which Qt widens many bytes at a time; only the
    // blocks that hold a byte of that range are looked at one byte at a time. A memo of many
    // kilobytes is converted with every first fill of the lists, so this is on their path.
    if (bytes.empty())
        return QString(0, Qt::Uninitialized); // empty, never null, as for any other length
    QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    constexpr std::size_t kBlock = 64;
    QChar* out = nullptr;
    for (std::size_t start = 0; start < bytes.size(); start += kBlock) {
        const std::size_t end = std::min(bytes.size(), start + kBlock);
        bool high = false;
        for (std::size_t i = start; i < end; ++i)
            high |= static_cast<unsigned char>(static_cast<unsigned char>(bytes[i]) - 0x80) < 0x20;
        if (!high)
            continue;
        if (!out)
            out = text.data();
        for (std::size_t i = start; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte >= 0x80 && byte <= 0x9F)
                out[i] = QChar(kHigh[byte - 0x80]);
        }
    }
    return text;
}

ByteString TextToBytes(const QString& text)
{
    ByteString bytes(static_cast<std::size_t>(text.size()), '\0');
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(CharToByte(in[i].unicode()));
    return bytes;
}

QString StoredText(const QString& text)
{
    return BytesToText(TextToBytes(text));
}

QStringList UnstorableCharacters(const QString& text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            length = 2;
        else if (CharToByte(unit) != '?' || unit == u'?')
            continue;
        const QString character = text.mid(i, length);
        if (!found.contains(character))
            found << character;
        i += length - 1;
    }
    return found;
}

} // namespace kv
