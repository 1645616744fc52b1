#pragma once
// Finds decrypted texts let go of without being overwritten. While a FreedTextWatch lives, every
// block of memory given back (free, and the old block of a realloc) is searched for a prefix, as
// UTF-16 and as bytes, before it goes back to the allocator. A search of live memory after the
// fact misses such a text once its block is taken again; this sees it at the moment it goes.
// Every block handed out starts zeroed, from the test program's start on, watching or not: a
// block taken before a watch and given back during it would otherwise bring along what an earlier
// holder left in it (a text freed before the watch), which would be taken for its own holder's.
//
// Tests mark their texts with a prefix no program text holds, then watch around the call that
// should wipe them. One watch at a time. Under AddressSanitizer it watches through the
// sanitizer's allocation hooks.
#include <string>
#include <vector>

namespace kvtest {

class FreedTextWatch {
public:
    // prefix: up to 8 ASCII characters.
    explicit FreedTextWatch(const char* prefix);
    ~FreedTextWatch();
    FreedTextWatch(const FreedTextWatch&) = delete;
    FreedTextWatch& operator=(const FreedTextWatch&) = delete;

    static bool Available();

    // The texts found in blocks given back, each the prefix and the characters after it (up to
    // 8, those below 0x20 or above 0x7e cut off), in the order their blocks went. Taking them
    // stops the watch.
    std::vector<std::string> Stop();
};

} // namespace kvtest
