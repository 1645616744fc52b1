// The Palm file reader on any bytes: the signature checks, and the file read as each of the
// four kinds, header and every record, with the promises the reader makes checked on the way.
#include "PalmSeeds.h"
#include "exchange/PalmFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#if __has_include("FuzzSupport.h")
#include "FuzzSupport.h"
#endif

using namespace kv;

namespace {

// Aborting makes the fuzzer report a crash and keep the input; unlike assert, this check stays
// active when NDEBUG is defined.
void Check(bool promise)
{
    if (!promise)
        std::abort();
}

// Each call makes its own reader, so a failure while reading as one kind does not carry over to
// the next.
void ReadAs(std::string_view bytes, PalmFileKind kind)
{
    PalmReader file(bytes);
    const PalmFileHeader header = ReadPalmFileHeader(file, kind);
    // Checked before Ok, because even a failed header must not move the position past the end.
    Check(file.Position() <= bytes.size());
    if (!file.Ok())
        return;
    // A negative CategoryCount has to come with an empty list: -1 is raised to 0 before the
    // comparison.
    Check(header.Categories.size() == static_cast<std::size_t>(std::max(header.CategoryCount, 0)));
    Check(header.FieldCount >= 1 && header.FieldCount <= 32767);
    // A usable header never promises more records than the bytes left can hold.
    Check(static_cast<std::uint64_t>(header.RecordCount) * MinimumPalmRecordSize(kind) <=
          file.Remaining());
    // Stops at the first record that fails, since the position after it no longer marks the start
    // of a record.
    for (std::int32_t i = 0; i < header.RecordCount && file.Ok(); ++i) {
        const std::size_t before = file.Position();
        switch (kind) {
        case PalmFileKind::Memo:
            ReadPalmMemoRecord(file);
            break;
        case PalmFileKind::Todo:
            ReadPalmTodoRecord(file);
            break;
        case PalmFileKind::Address: {
            const PalmAddressRecord r = ReadPalmAddressRecord(file);
            // The fields of a record that failed carry no promise. In a good one, a phone entry
            // with text needs a label in range, while an empty entry may hold any label.
            if (file.Ok()) {
                Check(r.DisplayPhone >= 1 && r.DisplayPhone <= PalmPhoneCount);
                for (const PalmPhoneEntry& phone : r.Phones)
                    Check(phone.Phone.isEmpty() ||
                          (phone.PhoneLabel >= 0 && phone.PhoneLabel < PalmPhoneLabelCount));
            }
            break;
        }
        case PalmFileKind::Datebook:
            ReadPalmDatebookRecord(file);
            break;
        }
        // A record that reads well must use up at least the minimum size the header check counted
        // with, so the loop cannot spin without consuming input.
        if (file.Ok())
            Check(file.Position() - before >= MinimumPalmRecordSize(kind));
        Check(file.Position() <= bytes.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int kind : {PalmCheckDatebook, PalmCheckAddress, PalmCheckTodo, PalmCheckMemo, 5}) {
        // substr shortens itself to what is there, so an input below PalmCheckLength is passed
        // whole; the full size goes separately.
        const PalmSignatureCheck check = CheckPalmSignature(bytes.substr(0, PalmCheckLength),
                                                            static_cast<std::int64_t>(size), kind);
        // At most one of the two may be nonzero: a nonzero Result has to come without a Message.
        Check(check.Result == 0 || check.Message == 0);
    }
    // Runs whatever the signature checks returned, so the record readers also meet inputs with a
    // wrong signature.
    for (PalmFileKind kind :
         {PalmFileKind::Datebook, PalmFileKind::Address, PalmFileKind::Memo, PalmFileKind::Todo})
        ReadAs(bytes, kind);
    return 0;
}

#ifdef KELVANE_FUZZ_SEEDS
KELVANE_FUZZ_SEEDS([] {
    kvfuzz::palm::WritePalmFileSeeds([](const std::string& name, const std::string& bytes) {
        kvfuzz::WriteSeed(QString::fromStdString(name), std::string_view(bytes));
    });
})
#endif
