#pragma once
// The seed inputs of the Palm fuzz targets, written from the file layouts by the tests' own
// writer: one file of each kind with categories, the repeat forms of the datebook, the long
// text form, and a few damaged ones. Standard library only.
//
//   fuzz_palm_file      a whole Palm file, read as every kind
//   fuzz_palm_category  2 bytes n (little-endian), n bytes of a section's catalogue text, then
//                       a Palm file whose categories are mapped onto that catalogue
#include "../tests/exchange/PalmFileWriter.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kvfuzz::palm {

using SeedSink = std::function<void(const std::string& name, const std::string& bytes)>;

inline void WritePalmFileSeeds(const SeedSink& write)
{
    using namespace kvtest::palm;
    const std::vector<Category> cats = Categories({{"Business", "Bus"}, {"Travel", "Trv"}});

    write("memo", MemoFile({{1, 0, 0, "Shopping\r\nmilk, eggs", false, 1},
                            {2, 0, 1, std::string(300, 'm'), true, 2},
                            {3, 0, 2, "", false, 0}},
                           cats)
                      .bytes);
    write("todo", TodoFile({{1, 0, 0, "Call Ann", 1956520798, true, 2, false, 1, "note"},
                            {2, 0, 1, "", 1956520799, false, 5, true, 0, ""}},
                           cats)
                      .bytes);

    Address full;
    full.lastName = "Smith";
    full.firstName = "Ann";
    full.company = "Acme";
    full.phones[0] = {0, "555-1"};
    full.phones[1] = {7, "555-2"};
    full.phones[2] = {4, "ann@example.org"};
    full.address = "1 Main St";
    full.note = "note";
    full.category = 2;
    full.custom[0] = "c1";
    full.displayPhone = 2;
    full.status = 0x85;
    Address empty;
    empty.id = 2;
    write("address", AddressFile({full, empty}, cats).bytes);

    Appointment weekly;
    weekly.description = "Team";
    weekly.repeat.flag = 0xFFFF;
    weekly.repeat.brand = 2;
    weekly.repeat.dayMask = 0x22;
    weekly.repeat.interval = 1;
    weekly.repeat.endDate = 1900000000;
    weekly.repeat.exceptions = {1000086400, 1000172800};
    std::vector<Appointment> appointments{weekly};
    for (std::int32_t brand = 1; brand <= 6; ++brand) {
        Appointment a;
        a.id = 10 + brand;
        a.category = brand % 3;
        a.repeat.flag = 1;
        a.repeat.brand = brand;
        a.repeat.interval = 2;
        a.repeat.endDate = 1200000000;
        a.repeat.dayIndex = 3;
        a.repeat.weekIndex = 4;
        a.repeat.dayNumber = 15;
        a.repeat.month = 6;
        appointments.push_back(a);
    }
    Appointment single;
    single.id = 20;
    single.untimed = true;
    single.alarm = true;
    single.alarmAdvance = 2;
    single.alarmUnit = 1;
    appointments.push_back(single);
    write("datebook", DatebookFile(appointments, cats).bytes);

    // Damaged: a cut inside the last record, and a header that claims too much.
    const std::string memo = MemoFile({{1, 0, 0, "a", false, 0}}).bytes;
    write("memo-cut", memo.substr(0, memo.size() - 3));
    Header claims = HeaderOf("MP10");
    claims.numEntries = 6 * 1000;
    PalmWriter w;
    WriteHeader(w, claims);
    write("memo-claims", w.Bytes());
}

inline void WritePalmCategorySeeds(const SeedSink& write)
{
    using namespace kvtest::palm;
    auto input = [](const std::string& catalogue, const std::string& file) {
        PalmWriter w;
        w.Short(static_cast<std::uint16_t>(catalogue.size())).Raw(catalogue).Raw(file);
        return w.Bytes();
    };
    const std::vector<Category> names = Categories({{"Business", "Bus"},
                                                    {" Travel ", "Trv"},
                                                    {"Travel", "T2"},
                                                    {"Other", "Home"},
                                                    {"Bad;name\x01", ""},
                                                    {"", ""}});
    write("mapped", input("Business;1;Personal;2;Home;4", MemoFile({}, names).bytes));
    write("empty-catalogue", input("", TodoFile({}, names).bytes));
    write("address", input("Work;9998", AddressFile({}, names).bytes));
    write("datebook", input(";7;x;abc;Business", DatebookFile({}, names).bytes));
}

// Writes the seeds into a folder, one file each.
inline void WritePalmSeedFolder(const std::filesystem::path& folder,
                                void (*writer)(const SeedSink&))
{
    std::filesystem::create_directories(folder);
    writer([&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    });
}

} // namespace kvfuzz::palm
