/*
 * Keeps one process-wide callback in a function-local static; the setter replaces it, and each
 * reported step calls it synchronously in the reporting thread.
 */
#include "storage/OpeningSteps.h"

#include <utility>

namespace kv {
namespace {

std::function<void(const char*)>& Observer()
{
    static std::function<void(const char*)> observer;
    return observer;
}

} // namespace

void SetOpeningStepObserver(std::function<void(const char* step)> observer)
{
    Observer() = std::move(observer);
}

void OpeningStepDone(const char* step)
{
    if (Observer())
        Observer()(step);
}

} // namespace kv
