#pragma once
// Decrypted appointments kept between queries, so that reloading a period decrypts nothing that
// was decrypted before.
//
// SEAM: this memo stands in for the shared record cache of the sections, which is not built
// yet. When it comes, the calendar registers there (rows of fSec 12 by fPK, their clear
// columns, a hash of fEtx, DecodeAppointment as the decode function, the query's two scopes) and
// the scope read plus this memo in OccurrenceQuery.cpp become one scope sync; the writers in
// AppointmentRecord.cpp then update the cache inside its write guard instead of calling Put and
// Erase here.
//
// A record is trusted only while its row's fEtx is unchanged: each entry keeps a hash of the
// ciphertext, and every save writes a new IV. The memo is wiped with the other section caches at
// close, lock and idle time-out (registered on first use). One thread at a time.
#include "calendar/records/AppointmentRecord.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace kv {

class AppointmentMemo {
public:
    AppointmentMemo() = default;
    AppointmentMemo(const AppointmentMemo&) = delete;
    AppointmentMemo& operator=(const AppointmentMemo&) = delete;

    // The record of a key when it was decoded from a ciphertext of that hash.
    const AppointmentRecord* Find(std::int32_t key, std::size_t cipherHash) const;
    void Put(std::size_t cipherHash, AppointmentRecord record);
    void Erase(std::int32_t key);
    // Overwrites every decrypted text and rule, then drops every entry.
    void Wipe();
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::size_t CipherHash = 0;
        AppointmentRecord Record;
    };
    std::unordered_map<std::int32_t, Entry> entries_;
};

// The program's memo of appointments.
AppointmentMemo& CalendarMemo();
// Overwrites and drops the memo; the section cache wipe runs it.
void WipeCalendarMemo();

std::size_t CipherHash(std::string_view cipher);

} // namespace kv
