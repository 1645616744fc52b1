/*
 * Sends each save through one helper, Store, which turns both ways of failing, a thrown DaoError
 * and a refusal in the result, into a message and false.
 */
#include "notes/view/NotesStore.h"

#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "records/RecordState.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <functional>

namespace kv {
namespace {

bool Store(const std::function<NoteSave()>& save)
{
    NoteSave result;
    try {
        result = save();
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        return false;
    }
    if (!result.ok()) {
        // A refusal carries its message number negated: -16 shows text 16.
        ShowOkMessage(GetMessageText(-result.Message));
        return false;
    }
    // Reached after both checks, so a failed save causes no reload.
    RecordState().DataChanged = true;
    return true;
}

} // namespace

bool StoreMemo(Database& db, MemoRecord& memo)
{
    return Store([&] { return SaveMemo(db, memo, Session().CurrentUser.Number, NaiveNow()); });
}

bool StoreTask(Database& db, TaskRecord& task)
{
    return Store([&] { return SaveTask(db, task, Session().CurrentUser.Number); });
}

bool StoreConfidential(Database& db, ConfidentialRecord& record)
{
    return Store(
        [&] { return SaveConfidential(db, record, Session().CurrentUser.Number, NaiveNow()); });
}

} // namespace kv
