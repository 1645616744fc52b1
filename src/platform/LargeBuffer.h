#pragma once
// Advice to the system about a large buffer that is about to be written from end to end (a
// whole export's text): the first write to each small page of fresh memory stops for a fault,
// and a text of many megabytes took longer to fault in than to copy. Large pages take one fault
// for hundreds of small ones.
#include <cstddef>

namespace kv {

// Asks for large pages over the whole large pages inside the buffer; a buffer smaller than one,
// a system without them, or a refusal leave it as it is. Changes nothing of what the buffer
// holds. Only memory not written yet gains.
void AdviseLargePages(void* data, std::size_t size);

} // namespace kv
