#pragma once
// Program-wide state about the records themselves, shared by every section and by the shell,
// kept below both so that record code can set it without a window.
namespace kv {

struct RecordStateValues {
    // Records were written: the calendar reads its appointments again before it shows them.
    // Savers set it; the calendar's loaders clear it after their reload.
    bool DataChanged = false;
};

RecordStateValues& RecordState();

} // namespace kv
