#include "records/RecordSearch.h"

#include "platform/ByteString.h"
#include "platform/StoredText.h"
#include "records/CaseFolding.h"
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
constexpr unsigned kSharpS = 0xDF; // "ß" on the page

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

// The byte of the page whose class a folded character is (ß, which folds to two, aside);
// nothing where no character of the page folds to it.
std::optional<unsigned char> FoldedCharacterByte(char32_t folded)
{
    if (folded > 0xFFFF)
        return std::nullopt;
    const std::array<char16_t, 0x10000>& folds = BasicPlaneFolds();
    for (unsigned b = 0; b < 256; ++b)
        if (b != kSharpS && folds[ByteToChar(static_cast<unsigned char>(b))] == folded)
            return ByteFoldClasses()[b];
    return std::nullopt;
}

// The places up to last whose byte is one of first and whose next one of second, sixteen
// places at a time, each handed to atPlace until it returns true; at: where the caller goes
// on one place at a time (past last once a place beyond it is met).
template <class AtPlace>
bool ScanPairs(const unsigned char* data, std::size_t size, std::size_t last,
               const std::vector<unsigned char>& firstBytes,
               const std::vector<unsigned char>& secondBytes, std::size_t& at, AtPlace&& atPlace)
{
#if defined(__SSE2__)
    if (firstBytes.empty() || secondBytes.empty() || firstBytes.size() > kMostFolds ||
        secondBytes.size() > kMostFolds)
        return false;
    __m128i first[kMostFolds];
    __m128i second[kMostFolds];
    for (std::size_t i = 0; i < kMostFolds; ++i) {
        first[i] = _mm_set1_epi8(static_cast<char>(firstBytes[std::min(i, firstBytes.size() - 1)]));
        second[i] =
            _mm_set1_epi8(static_cast<char>(secondBytes[std::min(i, secondBytes.size() - 1)]));
    }
    // A block needs the byte after its sixteen places too.
    for (; at + 17 <= size && at <= last; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        __m128i firstSame = _mm_cmpeq_epi8(here, first[0]);
        __m128i secondSame = _mm_cmpeq_epi8(next, second[0]);
        for (std::size_t i = 1; i < kMostFolds; ++i) {
            firstSame = _mm_or_si128(firstSame, _mm_cmpeq_epi8(here, first[i]));
            secondSame = _mm_or_si128(secondSame, _mm_cmpeq_epi8(next, second[i]));
        }
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(firstSame, secondSame)));
        while (mask != 0) {
            const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (place > last) {
                at = last + 1;
                return false;
            }
            if (atPlace(place))
                return true;
            mask &= mask - 1;
        }
    }
#else
    (void)data, (void)size, (void)last, (void)firstBytes, (void)secondBytes, (void)at,
        (void)atPlace;
#endif
    return false;
}

} // namespace

QStringList UnfindableCharacters(const SearchQuery& query)
{
    if (query.CaseSensitive)
        return UnstorableCharacters(query.Text);
    const QString& text = query.Text;
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        qsizetype length = 1;
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            length = 2;
            c = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
        }
        bool findable = !QChar::isSurrogate(c);
        const FoldedCharacter folded = FullCaseFold(c);
        for (std::size_t k = 0; k < folded.Size && findable; ++k)
            findable = FoldedCharacterByte(folded.Folded[k]).has_value();
        const QString character = text.mid(i, length);
        if (!findable && !found.contains(character))
            found << character;
        i += length - 1;
    }
    return found;
}

// The records hold their texts as they were stored, with "?" for every character the stored
// form has no place for; a query with such a character would find every "?" there, so it finds
// nothing at all (UnfindableCharacters names them for the user).
SearchMatcher::SearchMatcher(const SearchQuery& query) : showPrivate_(query.ShowPrivate)
{
    if (query.Text.isEmpty() || !UnfindableCharacters(query).isEmpty())
        return;
    empty_ = false;
    const bool exact = query.CaseSensitive;
    const QString pattern = exact ? query.Text : FullCaseFolded(query.Text);
    wanted_ = QStringMatcher(pattern, exact ? Qt::CaseSensitive : Qt::CaseInsensitive);
    length_ = pattern.size();
    if (!exact)
        manyFolds_ = ManyFoldingWithin(pattern);
    shortest_ = manyFolds_.empty() ? length_ : (length_ + 2) / 3;

    // Every character of the pattern has a place on the page (or, folded, a character that
    // folds to it has): the same length, the same places.
    byteClass_ = exact ? ByteIdentity().data() : ByteFoldClasses().data();
    if (exact) {
        bytePattern_ = TextToBytes(pattern);
    } else {
        bytePattern_.assign(static_cast<std::size_t>(length_), '\0');
        for (qsizetype i = 0; i < length_; ++i)
            bytePattern_[static_cast<std::size_t>(i)] =
                static_cast<char>(FoldedCharacterByte(pattern[i].unicode()).value_or('?'));
    }
    const auto sClass = static_cast<char>(byteClass_[static_cast<unsigned char>('s')]);
    sharpS_ = !exact && bytePattern_.find(ByteString(2, sClass)) != ByteString::npos;
    if (sharpS_) {
        const auto s = static_cast<unsigned char>(sClass);
        const auto at = [this](std::size_t k) {
            return static_cast<unsigned char>(bytePattern_[k]);
        };
        sharpAnchor_ = 0;
        while (sharpAnchor_ + 1 < bytePattern_.size() &&
               (at(sharpAnchor_) == s || at(sharpAnchor_ + 1) == s))
            ++sharpAnchor_;
        if (sharpAnchor_ + 1 >= bytePattern_.size())
            sharpAnchor_ = bytePattern_.size();
        for (unsigned b = 0; b < 256 && sharpAnchor_ < bytePattern_.size(); ++b) {
            if (byteClass_[b] == at(sharpAnchor_))
                anchorFirstBytes_.push_back(static_cast<unsigned char>(b));
            if (byteClass_[b] == at(sharpAnchor_ + 1))
                anchorSecondBytes_.push_back(static_cast<unsigned char>(b));
        }
    }
    for (unsigned b = 0; b < 256 && !bytePattern_.empty(); ++b) {
        if (byteClass_[b] == static_cast<unsigned char>(bytePattern_[0]))
            firstBytes_.push_back(static_cast<unsigned char>(b));
        if (bytePattern_.size() >= 2 &&
            byteClass_[b] == static_cast<unsigned char>(bytePattern_[1]))
            secondBytes_.push_back(static_cast<unsigned char>(b));
    }
    if (exact || length_ < 2)
        return;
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
    detail::ZeroAndRelease(manyFolds_);
    detail::ZeroAndRelease(anchorFirstBytes_);
    detail::ZeroAndRelease(anchorSecondBytes_);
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
            return sharpS_ ? FindsBytesWithSharpS(bytes) : FindsBytes(bytes);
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
    // Sixteen places at a time, those whose byte is of the query's first byte's class and whose
    // next byte of its second's: in a long text few places are both.
    std::size_t at = 0;
    if (length >= 2 && ScanPairs(data, text.size(), last, firstBytes_, secondBytes_, at, matchesAt))
        return true;
    for (; at <= last; ++at)
        if (classes[data[at]] == pattern[0] && matchesAt(at))
            return true;
    return false;
}

// A stored "ß" folds to "ss" where the query's folded form has it, and matches nothing else.
// The pair of the pattern's characters that neither is "s" is looked for first, as the plain
// search looks for its first two (each of them one byte of the text), and the rest of the
// pattern on either side of it; a pattern with no such pair is looked for one place at a time.
bool SearchMatcher::FindsBytesWithSharpS(std::string_view text) const
{
    const std::size_t length = bytePattern_.size();
    if (text.empty())
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const auto* pattern = reinterpret_cast<const unsigned char*>(bytePattern_.data());
    const unsigned char* classes = byteClass_;
    const unsigned char s = classes[static_cast<unsigned char>('s')];
    const auto sharpSAt = [&](std::size_t k) {
        return k + 1 < length && pattern[k] == s && pattern[k + 1] == s;
    };
    // The pattern from k on, the text from at on.
    const auto matchesForward = [&](std::size_t at, std::size_t k) {
        for (; k < length; ++at) {
            if (at >= text.size())
                return false;
            if (data[at] == kSharpS) {
                if (!sharpSAt(k))
                    return false;
                k += 2;
            } else if (classes[data[at]] == pattern[k]) {
                ++k;
            } else {
                return false;
            }
        }
        return true;
    };
    // The pattern before k, the text before end.
    const auto matchesBackward = [&](std::size_t end, std::size_t k) {
        while (k > 0) {
            if (end == 0)
                return false;
            const unsigned char b = data[--end];
            if (b == kSharpS) {
                if (k < 2 || !sharpSAt(k - 2))
                    return false;
                k -= 2;
            } else if (classes[b] == pattern[k - 1]) {
                --k;
            } else {
                return false;
            }
        }
        return true;
    };
    const std::size_t anchor = sharpAnchor_;
    if (anchor >= length || text.size() < 2) {
        for (std::size_t at = 0; at < text.size(); ++at)
            if (matchesForward(at, 0))
                return true;
        return false;
    }
    const std::vector<unsigned char>& first = anchorFirstBytes_;
    const std::vector<unsigned char>& second = anchorSecondBytes_;
    const auto matchesAt = [&](std::size_t place) {
        return matchesBackward(place, anchor) && matchesForward(place, anchor);
    };
    const std::size_t last = text.size() - 2;
    std::size_t at = 0;
    if (ScanPairs(data, text.size(), last, first, second, at, matchesAt))
        return true;
    for (; at <= last; ++at)
        if (classes[data[at]] == pattern[anchor] && classes[data[at + 1]] == pattern[anchor + 1] &&
            matchesAt(at))
            return true;
    return false;
}

bool SearchMatcher::HoldsManyFolding(const QString& text) const
{
    const auto* data = reinterpret_cast<const char16_t*>(text.constData());
    if (manyFolds_.size() <= kMostFolds)
        return FirstOf(data, 0, text.size(), manyFolds_) < text.size();
    return std::any_of(data, data + text.size(), [this](char16_t c) {
        return std::find(manyFolds_.begin(), manyFolds_.end(), c) != manyFolds_.end();
    });
}

bool SearchMatcher::FindsFoldingToMany(const QString& text) const
{
    // The pattern's characters all lie in the basic plane and fold to themselves: a half of a
    // pair, folded one unit at a time, matches none of them, and a character that folds to more
    // than one can take part only when it is one of manyFolds_.
    const std::array<char16_t, 0x10000>& folds = BasicPlaneFolds();
    const auto* data = reinterpret_cast<const char16_t*>(text.constData());
    const auto* pattern = reinterpret_cast<const char16_t*>(wanted_.pattern().constData());
    const qsizetype length = wanted_.pattern().size();
    const qsizetype size = text.size();
    const auto foldsToMany = [this](char16_t c) {
        return std::find(manyFolds_.begin(), manyFolds_.end(), c) != manyFolds_.end();
    };
    for (qsizetype start = 0; start < size; ++start) {
        if (folds[data[start]] != pattern[0] && !foldsToMany(data[start]))
            continue;
        qsizetype k = 0;
        for (qsizetype at = start; k < length && at < size; ++at) {
            const char16_t c = data[at];
            if (!foldsToMany(c)) {
                if (folds[c] != pattern[k])
                    break;
                ++k;
                continue;
            }
            const FoldedCharacter folded = FullCaseFold(c);
            if (k + static_cast<qsizetype>(folded.Size) > length)
                break;
            bool same = true;
            for (std::size_t j = 0; j < folded.Size && same; ++j)
                same = folded.Folded[j] == pattern[k + static_cast<qsizetype>(j)];
            if (!same)
                break;
            k += static_cast<qsizetype>(folded.Size);
        }
        if (k == length)
            return true;
    }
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
