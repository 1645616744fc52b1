/*
 * Holds decoded appointments by key and gives one back only while the hash of its row's ciphertext
 * still matches; a row stored with other ciphertext is a miss. Decrypted text is overwritten
 * before an entry is replaced or dropped.
 */
#include "calendar/records/AppointmentMemo.h"

#include "storage/SectionHooks.h"

#include <functional>

namespace kv {

const AppointmentRecord* AppointmentMemo::Find(std::int32_t key, std::size_t cipherHash) const
{
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.CipherHash != cipherHash)
        return nullptr;
    return &it->second.Record;
}

void AppointmentMemo::Put(std::size_t cipherHash, AppointmentRecord record)
{
    // A new key gets an empty entry here, so the wipe below also runs on a default record.
    Entry& entry = entries_[record.Key];
    WipeAppointment(entry.Record);
    entry.CipherHash = cipherHash;
    entry.Record = std::move(record);
}

void AppointmentMemo::Erase(std::int32_t key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    WipeAppointment(it->second.Record);
    entries_.erase(it);
}

void AppointmentMemo::Wipe()
{
    for (auto& [key, entry] : entries_)
        WipeAppointment(entry.Record);
    entries_.clear();
}

AppointmentMemo& CalendarMemo()
{
    static AppointmentMemo memo;
    // A static initialiser runs once, so the wipe is registered a single time, on first use.
    static const bool registered = [] {
        RegisterSectionCacheWipe("calendar", [] { memo.Wipe(); });
        return true;
    }();
    (void)registered;
    return memo;
}

void WipeCalendarMemo()
{
    CalendarMemo().Wipe();
}

std::size_t CipherHash(std::string_view cipher)
{
    return std::hash<std::string_view>{}(cipher);
}

} // namespace kv
