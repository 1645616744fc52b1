#include "records/RecordSearch.h"

#include "storage/Wipe.h"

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

} // namespace kv
