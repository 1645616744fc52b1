#pragma once
// The byte forms in which values are stored, and the helpers that split minute counts.
//
// - Integer form of width n (1-4): n bytes, least significant first, two's complement.
// - Currency form: 8 bytes, least significant first, two's complement of the amount x 10000.
// - Float forms: IEEE binary32 or binary64, little-endian. The encoder truncates the fraction
//   (0.1 in 4 bytes is 3DCCCCCC) and stores magnitudes below 1E-30 as all-zero bytes.
// - Minute counts: signed 32-bit whole minutes since MinuteBaseDate (storage/BaseDates.h).
//
// Every operation is a pure function: no state, safe from any thread. Byte strings are passed
// as std::string_view; the "Bytes..." and "String..." pairs take the same bytes and differ
// only where their results differ.
#include "platform/ByteString.h"
#include "storage/CodecResult.h"
#include "storage/Currency.h"

#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <string_view>

namespace kv {

// ---- Integer forms ----

// The value (any number, a numeric text, a Boolean as -1/0, an amount, a date as its day
// number) rounded half to even, in `width` bytes (1-4). Bits above the width are dropped
// (70000 in 2 bytes reads back as 4464). Fails with Overflow for a rounded magnitude of 2^31
// or more, TypeMismatch for a value that is not a number, InvalidArgument for another width.
CodecResult<ByteString> NumberToBytes(const QVariant& value, int width);
// 1 to 4 bytes read back, the top bit of the last byte being the sign. Fails with OutOfRange
// for another count of bytes and with Overflow for 00 00 00 80.
CodecResult<qint32> BytesToLong(std::string_view bytes);
// As BytesToLong for 1 to 4 bytes; 0 for 5 or more; OutOfRange for the empty string.
CodecResult<qint32> StringToLong(std::string_view bytes);

// ---- Currency form ----

ByteString CurrencyToBytes(Currency amount);
// The amount of exactly 8 bytes; 0 for any other count.
Currency BytesToCurrency(std::string_view bytes);
Currency StringToCurrency(std::string_view bytes);

// ---- Float forms ----

// The value in the 4-byte (bits 32) or 8-byte (bits 64) float form, fraction truncated toward
// zero. NaN counts as 0 and magnitudes below 1E-30 give zero bytes. Fails with Overflow for a
// magnitude beyond the form's largest finite number (no infinity or NaN pattern is ever
// written) and InvalidArgument for bits other than 32 and 64.
CodecResult<ByteString> FloatToBytes(double value, int bits);
// 4 or 8 bytes read back, computed in double precision; all-zero bytes read as 0. Fails with
// InvalidArgument for any other count of bytes.
CodecResult<double> TextToFloat(std::string_view bytes);
// As TextToFloat, as the general number text (FormatGeneralNumber): one third in 4 bytes reads
// "0.333333343267441".
CodecResult<QString> BytesToFloat(std::string_view bytes);

// ---- Dates and minute counts ----

// MinuteBaseDate plus m minutes. Fails with OutOfRange when that falls outside the years 100
// to 9999.
CodecResult<QDateTime> MinutesToDate(qint32 m);
// Whole minutes from MinuteBaseDate to a date or date text (ValueToDate), seconds dropped, so
// a time before the base counts back to the start of its own minute. 0 for anything that is
// not a date (numbers included). Fails with Overflow when the count does not fit 32 bits.
CodecResult<qint32> DateToMinutes(const QVariant& value);
// The same for a date-time; 0 for an invalid one.
CodecResult<qint32> DateTimeToMinutes(const QDateTime& date);

// Counts below zero are split with floor division, so that they give the true day, hour and
// minute of dates before the base; from the base on this is plain division.
int HourOfMinutes(qint32 m);   // 0-23
int MinuteOfMinutes(qint32 m); // 0-59
qint32 DayOfMinutes(qint32 m); // day number since MinuteBaseDate
qint64 DayStartMinutes(qint32 m);

// The span rule: an entry that lasts 1440 minutes or more ends at "24:00". EndMinuteOf and
// its users then move `end` to the start of its own day.
int EndHourOf(qint32 start, qint32 end);
int EndMinuteOf(qint32 start, qint32& end);
// Slot indexes for a grid of `step` minutes; 0 for a step that is not positive.
int HourIndex(qint32 m, int step);
int MinuteIndex(qint32 start, qint32& end, int step);

// Two-digit texts ("07").
QString HourText(qint32 m);
QString EndHourText(qint32 start, qint32 end);
QString MinuteText(qint32 m);
QString EndMinuteText(qint32 start, qint32& end);

// The time of day in minutes, rounded to the nearest minute with halves to even: 0-1440
// (23:59:40 gives 1440).
int TimeToMinutes(const QDateTime& date);
int TimeToMinutes(const QTime& time);

// "" for Null or an empty value, else the value's text (ValueText).
QString NullToString(const QVariant& value);

} // namespace kv
