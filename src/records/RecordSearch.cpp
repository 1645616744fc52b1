#include "records/RecordSearch.h"

#include "platform/StoredText.h"
#include "records/StoreSearch.h"
#include "storage/Wipe.h"

#include <algorithm>

namespace kv {

// The records hold their texts as they were stored, with "?" for every character the stored
// form has no place for; the query is looked for in that form too, so "Dvořák" finds the
// "Dvo?ák" it was stored as.
SearchMatcher::SearchMatcher(const SearchQuery& query)
    : empty_(query.Text.isEmpty()), showPrivate_(query.ShowPrivate),
      wanted_(StoredText(query.Text),
              query.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive),
      length_(wanted_.pattern().size())
{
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

void SearchCandidateList::AddMade(
    std::size_t count, const std::function<std::optional<SearchCandidate>(std::size_t)>& make)
{
    struct Made {
        std::vector<std::optional<SearchCandidate>> Slots;
        ~Made()
        {
            for (std::optional<SearchCandidate>& candidate : Slots)
                if (candidate)
                    WipeCandidate(*candidate);
        }
    } made{std::vector<std::optional<SearchCandidate>>(count)};
    // A candidate takes about a microsecond: the hundred hits of a small section are made here
    // sooner than the decrypt threads would wake for them.
    ForEachOnDecryptPool(
        count, [&](std::size_t i) { made.Slots[i] = make(i); }, 128);
    candidates_.reserve(candidates_.size() + count);
    for (std::optional<SearchCandidate>& candidate : made.Slots)
        if (candidate) {
            candidates_.push_back(std::move(*candidate));
            candidate.reset();
        }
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
