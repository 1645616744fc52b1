#include "KeyedBenchFile.h"

#include "records/RecordRegistry.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"

namespace kvbench {

namespace {
// The length of the key material a file's keys are made from.
constexpr std::int32_t kBenchKeyMaterial = 270;
} // namespace

KeyedBenchFile::KeyedBenchFile(const QString& fileName) : path_(dir_.filePath(fileName))
{
    if (kv::CreateDatabaseFile(path_) != 0)
        return;
    db_ = kv::DBEngine::OpenDatabase(path_);
    kv::LoadMasterKeyMaterial(kv::RandomByteString(kBenchKeyMaterial));
    made_ = true;
}

KeyedBenchFile::~KeyedBenchFile()
{
    if (!made_)
        return;
    kv::WipeRecordCache();
    kv::WipeMasterKeyMaterial();
    db_.Close();
}

} // namespace kvbench
