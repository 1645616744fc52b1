#pragma once
// Where an opening's time goes: each step of an opening names itself as it ends, and an
// observer (a benchmark) may listen. Nothing is done when none listens.
#include <functional>

namespace kv {

// Installs the observer, or none for an empty function.
void SetOpeningStepObserver(std::function<void(const char* step)> observer);

// Tells the observer that the named step has just ended.
void OpeningStepDone(const char* step);

} // namespace kv
