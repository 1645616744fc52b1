#pragma once
// Byte strings: every char of a std::string stands for one byte 0-255. Payloads, ciphertexts,
// keys, digests and the stored number forms are all byte strings; NUL bytes are ordinary bytes.
#include <QString>
#include <string>
#include <string_view>

namespace kv {

using ByteString = std::string;

// Windows-1252 is the code page of every text the program stores. The five bytes that page
// leaves undefined map to the characters with the same codes, so every byte survives a round
// trip through text. Characters with no Windows-1252 form become '?', the page's default.
QString BytesToText(std::string_view bytes);
ByteString TextToBytes(const QString& text);

// The byte of one character (the default character for one with no Windows-1252 form).
unsigned char CharToByte(char16_t ch);
// The character of one byte.
char16_t ByteToChar(unsigned char byte);

} // namespace kv
