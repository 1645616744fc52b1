#include "records/RecordSearch.h"

#include "platform/ByteString.h"
#include "platform/StoredText.h"
#include "records/SearchTexts.h"
#include "records/StoreSearch.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {
namespace {

constexpr std::size_t kMostFolds = 4;

// What each character of the basic plane folds to, worked out once for the process.
const std::array<char16_t, 0x10000>& BasicPlaneFolds()
{
    static const std::array<char16_t, 0x10000> folds = [] {
        std::array<char16_t, 0x10000> made{};
        for (char32_t u = 0; u <= 0xFFFF; ++u)
            made[u] = QChar(static_cast<char16_t>(u)).toCaseFolded().unicode();
        return made;
    }();
    return folds;
}

// Every character of the basic plane, halves of pairs aside, that folds to what c folds to: a
// character of the planes above folds to one of those planes, never to one of this plane.
std::vector<char16_t> CharactersFoldingTo(QChar c)
{
    const std::array<char16_t, 0x10000>& folds = BasicPlaneFolds();
    const char16_t folded = folds[c.unicode()];
    std::vector<char16_t> found;
    for (char32_t u = 0; u <= 0xFFFF; ++u)
        if (folds[u] == folded && !QChar::isSurrogate(u))
            found.push_back(static_cast<char16_t>(u));
    return found;
}

// The first place in [from, end) of data that holds one of the characters, or end.
qsizetype FirstOf(const char16_t* data, qsizetype from, qsizetype end,
                  const std::vector<char16_t>& characters)
{
    qsizetype at = from;
#if defined(__SSE2__)
    __m128i wanted[kMostFolds];
    for (std::size_t i = 0; i < kMostFolds; ++i)
        wanted[i] =
            _mm_set1_epi16(static_cast<short>(characters[std::min(i, characters.size() - 1)]));
    for (; at + 8 <= end; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        __m128i same = _mm_cmpeq_epi16(block, wanted[0]);
        for (std::size_t i = 1; i < kMostFolds; ++i)
            same = _mm_or_si128(same, _mm_cmpeq_epi16(block, wanted[i]));
        const int mask = _mm_movemask_epi8(same);
        if (mask != 0)
            return at + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; at < end; ++at)
        if (std::find(characters.begin(), characters.end(), data[at]) != characters.end())
            return at;
    return end;
}

// Each byte's class without regard to case: the lowest byte whose character folds to what its
// own character folds to. The page's characters all lie in the basic plane, so two bytes match
// without regard to case exactly when their characters do.
const std::array<unsigned char, 256>& ByteFoldClasses()
{
    static const std::array<unsigned char, 256> classes = [] {
        const std::array<char16_t, 0x10000>& folds = BasicPlaneFolds();
        std::array<unsigned char, 256> made{};
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t folded = folds[ByteToChar(static_cast<unsigned char>(b))];
            unsigned lowest = 0;
            while (folds[ByteToChar(static_cast<unsigned char>(lowest))] != folded)
                ++lowest;
            made[b] = static_cast<unsigned char>(lowest);
        }
        return made;
    }();
    return classes;
}

// Each byte its own class: the exact comparison.
const std::array<unsigned char, 256>& ByteIdentity()
{
    static const std::array<unsigned char, 256> identity = [] {
        std::array<unsigned char, 256> made{};
        for (unsigned b = 0; b < 256; ++b)
            made[b] = static_cast<unsigned char>(b);
        return made;
    }();
    return identity;
}

} // namespace

// The records hold their texts as they were stored, with "?" for every character the stored
// form has no place for; the query is looked for in that form too, so "Dvořák" finds the
// "Dvo?ák" it was stored as.
SearchMatcher::SearchMatcher(const SearchQuery& query)
    : empty_(query.Text.isEmpty()), showPrivate_(query.ShowPrivate),
      wanted_(StoredText(query.Text),
              query.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive),
      length_(wanted_.pattern().size())
{
    // The stored form has one byte per character: the same length, the same places.
    bytePattern_ = TextToBytes(wanted_.pattern());
    byteClass_ = query.CaseSensitive ? ByteIdentity().data() : ByteFoldClasses().data();
    for (char& b : bytePattern_)
        b = static_cast<char>(byteClass_[static_cast<unsigned char>(b)]);
    for (unsigned b = 0; b < 256 && !bytePattern_.empty(); ++b) {
        if (byteClass_[b] == static_cast<unsigned char>(bytePattern_[0]))
            firstBytes_.push_back(static_cast<unsigned char>(b));
        if (bytePattern_.size() >= 2 &&
            byteClass_[b] == static_cast<unsigned char>(bytePattern_[1]))
            secondBytes_.push_back(static_cast<unsigned char>(b));
    }
    if (query.CaseSensitive || length_ < 2)
        return;
    const QString pattern = wanted_.pattern();
    for (const QChar c : pattern)
        if (c.isSurrogate())
            return;
    std::vector<char16_t> first = CharactersFoldingTo(pattern[0]);
    std::vector<char16_t> second = CharactersFoldingTo(pattern[1]);
    if (first.empty() || first.size() > kMostFolds || second.empty() || second.size() > kMostFolds)
        return;
    firstFolds_ = std::move(first);
    secondFolds_ = std::move(second);
    const std::array<char16_t, 0x10000>& folds = BasicPlaneFolds();
    for (const QChar c : pattern)
        foldedPattern_.push_back(folds[c.unicode()]);
}

SearchMatcher::~SearchMatcher()
{
    detail::ZeroAndRelease(firstFolds_);
    detail::ZeroAndRelease(secondFolds_);
    detail::ZeroAndRelease(foldedPattern_);
    WipeString(bytePattern_);
    detail::ZeroAndRelease(firstBytes_);
    detail::ZeroAndRelease(secondBytes_);
}

bool SearchMatcher::FindsFolded(const QString& text) const
{
    const std::array<char16_t, 0x10000>& folds = BasicPlaneFolds();
    const auto* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype last = text.size() - length_;
    const auto secondFits = [this](char16_t c) {
        return std::find(secondFolds_.begin(), secondFolds_.end(), c) != secondFolds_.end();
    };
    for (qsizetype at = FirstOf(data, 0, last + 1, firstFolds_); at <= last;
         at = FirstOf(data, at + 1, last + 1, firstFolds_)) {
        // The query holds no half of a pair, and a character of the planes above folds to one of
        // those planes: one character of the text at a time folds as the toolkit folds the
        // text's characters, and a half of a pair, folded or not, matches none of the query.
        if (!secondFits(data[at + 1]))
            continue;
        qsizetype same = 2;
        while (same < length_ && folds[data[at + same]] == foldedPattern_[same])
            ++same;
        if (same == length_)
            return true;
    }
    return false;
}

bool SearchMatcher::FindsIn(std::string_view searchTexts) const
{
    if (empty_)
        return false;
    return AnySearchText(searchTexts, [this](std::string_view bytes, bool wide) {
        if (!wide)
            return FindsBytes(bytes);
        QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
        std::memcpy(text.data(), bytes.data(), bytes.size() / 2 * 2);
        const bool found = Finds(text);
        WipeString(text);
        return found;
    });
}

bool SearchMatcher::FindsBytes(std::string_view text) const
{
    const std::size_t length = bytePattern_.size();
    if (length == 0 || text.size() < length)
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const auto* pattern = reinterpret_cast<const unsigned char*>(bytePattern_.data());
    const unsigned char* classes = byteClass_;
    const std::size_t last = text.size() - length;
    const auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < length; ++k)
            if (classes[data[at + k]] != pattern[k])
                return false;
        return true;
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen places at a time, those whose byte is of the query's first byte's class and whose
    // next byte of its second's: in a long text few places are both.
    if (length >= 2 && firstBytes_.size() <= kMostFolds && secondBytes_.size() <= kMostFolds) {
        __m128i first[kMostFolds];
        __m128i second[kMostFolds];
        for (std::size_t i = 0; i < kMostFolds; ++i) {
            first[i] =
                _mm_set1_epi8(static_cast<char>(firstBytes_[std::min(i, firstBytes_.size() - 1)]));
            second[i] = _mm_set1_epi8(
                static_cast<char>(secondBytes_[std::min(i, secondBytes_.size() - 1)]));
        }
        // A block needs the byte after its sixteen places too.
        for (; at + 17 <= text.size() && at <= last; at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
            __m128i firstSame = _mm_cmpeq_epi8(here, first[0]);
            __m128i secondSame = _mm_cmpeq_epi8(next, second[0]);
            for (std::size_t i = 1; i < kMostFolds; ++i) {
                firstSame = _mm_or_si128(firstSame, _mm_cmpeq_epi8(here, first[i]));
                secondSame = _mm_or_si128(secondSame, _mm_cmpeq_epi8(next, second[i]));
            }
            auto mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(firstSame, secondSame)));
            while (mask != 0) {
                const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(mask));
                if (place > last)
                    return false;
                if (matchesAt(place))
                    return true;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; at <= last; ++at)
        if (classes[data[at]] == pattern[0] && matchesAt(at))
            return true;
    return false;
}

bool SearchMatcher::Matches(const SearchCandidate& candidate) const
{
    return Shows(candidate.Private) && MatchesAny(candidate.Texts);
}

bool SearchMatcher::MatchesAny(const std::vector<QString>& texts) const
{
    return std::any_of(texts.begin(), texts.end(),
                       [this](const QString& text) { return Finds(text); });
}

bool SearchMatches(const SearchQuery& query, const SearchCandidate& candidate)
{
    return SearchMatcher(query).Matches(candidate);
}

void WipeCandidate(SearchCandidate& candidate)
{
    for (QString& text : candidate.Texts)
        WipeString(text);
    candidate.Texts.clear();
    WipeString(candidate.Item);
    WipeString(candidate.Spec);
}

SearchCandidateList::~SearchCandidateList()
{
    for (SearchCandidate& candidate : candidates_)
        WipeCandidate(candidate);
}

void SearchCandidateList::Visit(const SearchVisitor& visit)
{
    std::sort(candidates_.begin(), candidates_.end(),
              [](const SearchCandidate& a, const SearchCandidate& b) { return a.Key < b.Key; });
    for (SearchCandidate& candidate : candidates_)
        if (!visit(candidate))
            break;
    for (SearchCandidate& candidate : candidates_)
        WipeCandidate(candidate);
    candidates_.clear();
}

} // namespace kv
