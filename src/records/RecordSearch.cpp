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
