#include "calendar/view/TextFitting.h"

#include <QRegularExpression>
#include <algorithm>

namespace kv {
namespace {

bool Fits(const QString& text, double width, const TextMeasure& measure)
{
    return measure(text) <= width;
}

QString WithoutTrailingBlanks(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

QString ElideToWidth(const QString& text, double width, const TextMeasure& measure)
{
    if (Fits(text, width, measure))
        return text;
    // The longest start that fits with the ellipsis, found by halving: the measure grows with
    // the length of the start.
    qsizetype low = 0;
    qsizetype high = text.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (Fits(WithoutTrailingBlanks(text.left(middle)) + kEllipsis, width, measure))
            low = middle;
        else
            high = middle - 1;
    }
    // A surrogate pair is kept whole.
    if (low > 0 && text.at(low - 1).isHighSurrogate())
        --low;
    const QString start = WithoutTrailingBlanks(text.left(low));
    if (!start.isEmpty())
        return start + kEllipsis;
    return Fits(kEllipsis, width, measure) ? kEllipsis : QString();
}

QStringList WrapWithEllipsis(const QString& text, double firstWidth, double width, int maxLines,
                             const TextMeasure& measure)
{
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    if (words.isEmpty())
        return lines;
    maxLines = std::max(1, maxLines);
    const auto lineWidth = [&](qsizetype line) { return line == 0 ? firstWidth : width; };
    qsizetype next = 0; // the first word not placed yet
    // The first word beside the glyphs, or on the line below them.
    if (maxLines > 1 && !Fits(words[0], firstWidth, measure) && Fits(words[0], width, measure))
        lines << QString();
    while (next < words.size() && lines.size() < maxLines) {
        const qsizetype line = lines.size();
        const double room = lineWidth(line);
        const bool last = line == maxLines - 1;
        QString current;
        qsizetype end = next;
        while (end < words.size()) {
            const QString candidate =
                current.isEmpty() ? words[end] : current + QLatin1Char(' ') + words[end];
            if (!Fits(candidate, room, measure))
                break;
            current = candidate;
            ++end;
        }
        if (end == next) {
            // A word wider than the line: its start, with the ellipsis, on a line of its own (on
            // the last line, with what follows it).
            const QString rest =
                last ? QStringList(words.mid(next)).join(QLatin1Char(' ')) : words[next];
            lines << ElideToWidth(rest, room, measure);
            next = last ? words.size() : next + 1;
            continue;
        }
        if (last && end < words.size()) {
            // More than the lines hold: the last one runs on and is cut short.
            lines << ElideToWidth(QStringList(words.mid(next)).join(QLatin1Char(' ')), room,
                                  measure);
            next = words.size();
            continue;
        }
        lines << current;
        next = end;
    }
    return lines;
}

QString DayMonthFormat(const QString& shortDateFormat)
{
    // A leading year goes with the separator after it; a trailing one with the blanks before
    // it and whatever follows it (a dot, the word for year: "d.MM.yy 'г'."), and then a
    // separator left at the end unless it is a dot, which some languages write after the month
    // ("31.12.").
    static const QRegularExpression leading(QStringLiteral("^y+[^dMy]*"));
    static const QRegularExpression trailing(QStringLiteral("\\s*y+(?:'[^']*'|[^dMy'])*$"));
    QString format = shortDateFormat;
    if (format.contains(leading)) {
        format.remove(leading);
    } else if (format.contains(trailing)) {
        format.remove(trailing);
        while (!format.isEmpty() && !format.back().isLetter() && format.back() != QLatin1Char('.'))
            format.chop(1);
    }
    return format.trimmed();
}

bool AbbreviatedWeekdaysFitSmallMonth(const QLocale& locale, const TextMeasure& measure)
{
    const double room = measure(QStringLiteral("Wed"));
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        if (measure(locale.dayName(day, QLocale::ShortFormat)) > room)
            return false;
    return true;
}

QStringList DayHeaderLinesOfForm(const QDate& day, int form, const QLocale& locale)
{
    const int weekday = day.dayOfWeek();
    switch (form) {
    case 0:
        return {locale.dayName(weekday, QLocale::LongFormat),
                locale.toString(day, QLocale::ShortFormat)};
    case 1:
        return {locale.dayName(weekday, QLocale::ShortFormat),
                locale.toString(day, QLocale::ShortFormat)};
    case 2:
        return {locale.dayName(weekday, QLocale::ShortFormat),
                locale.toString(day, DayMonthFormat(locale.dateFormat(QLocale::ShortFormat)))};
    case 3:
        return {locale.dayName(weekday, QLocale::ShortFormat), QString::number(day.day())};
    default:
        return {locale.dayName(weekday, QLocale::NarrowFormat), QString::number(day.day())};
    }
}

int DayHeaderForm(const QDate& day, double width, const QLocale& locale, const TextMeasure& measure)
{
    for (int form = 0; form < DayHeaderFormCount - 1; ++form) {
        const QStringList lines = DayHeaderLinesOfForm(day, form, locale);
        if (std::all_of(lines.begin(), lines.end(),
                        [&](const QString& line) { return Fits(line, width, measure); }))
            return form;
    }
    return DayHeaderFormCount - 1;
}

QStringList DayHeaderLines(const QDate& day, double width, const QLocale& locale,
                           const TextMeasure& measure)
{
    return DayHeaderLinesOfForm(day, DayHeaderForm(day, width, locale, measure), locale);
}

QString FitMonthEntry(const EntryTimes& times, const QString& subject, double width,
                      const TextMeasure& measure)
{
    const auto entry = [&](const QString& time) { return time + QLatin1Char(' ') + subject; };
    const QString full = entry(times.Range);
    if (Fits(full, width, measure))
        return full;
    const bool allDay = times.Start.isEmpty();
    if (!allDay)
        for (const QString& time : {times.Start, times.Brief})
            if (Fits(entry(time), width, measure))
                return entry(time);
    const QString time = allDay ? times.Range : times.Brief;
    return ElideToWidth(entry(time), width, measure);
}

QString BriefTime(std::int32_t minuteOfDay, int clockKind, const QString& separator)
{
    const int hour = minuteOfDay / 60;
    const int minute = minuteOfDay % 60;
    const QString minutes = QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0'));
    if (clockKind == 0) {
        const int h12 = hour % 12 == 0 ? 12 : hour % 12;
        const QString half = hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
        if (minute == 0)
            return QString::number(h12) + half;
        return QString::number(h12) + separator + minutes + half;
    }
    return QString::number(hour) + separator + minutes;
}

} // namespace kv
