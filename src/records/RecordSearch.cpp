#include "records/RecordSearch.h"

#include "records/StoreSearch.h"
#include "storage/Wipe.h"

#include <algorithm>

namespace kv {

bool SearchMatches(const SearchQuery& query, const SearchCandidate& candidate)
{
    if (query.Text.isEmpty() || (candidate.Private && !query.ShowPrivate))
        return false;
    const Qt::CaseSensitivity sensitivity =
        query.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const QString& text : candidate.Texts)
        if (text.contains(query.Text, sensitivity))
            return true;
    return false;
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
