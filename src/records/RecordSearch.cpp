#include "records/RecordSearch.h"

#include "platform/StoredText.h"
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
    // The records hold their texts as they were stored, with "?" for every character the stored
    // form has no place for; the query is looked for in that form too, so "Dvořák" finds the
    // "Dvo?ák" it was stored as.
    const QString wanted = StoredText(query.Text);
    for (const QString& text : candidate.Texts)
        if (text.contains(wanted, sensitivity))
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
