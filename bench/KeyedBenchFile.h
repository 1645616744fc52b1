#pragma once
// A new database file in a folder of its own, open with fresh key material, for one benchmark
// run; when it goes, every record cache's rows and the keys are wiped and the file is closed.
#include "platform/Dao.h"

#include <QString>
#include <QTemporaryDir>

namespace kvbench {

class KeyedBenchFile {
public:
    // fileName: the file's name in its folder ("search.kvn").
    explicit KeyedBenchFile(const QString& fileName);
    ~KeyedBenchFile();
    KeyedBenchFile(const KeyedBenchFile&) = delete;
    KeyedBenchFile& operator=(const KeyedBenchFile&) = delete;

    // False when the file could not be made; Db is closed then.
    bool Made() const { return made_; }
    kv::Database& Db() { return db_; }
    const QString& Path() const { return path_; }
    // The path of another file in the same folder, gone with it.
    QString Beside(const QString& fileName) const { return dir_.filePath(fileName); }

private:
    QTemporaryDir dir_;
    QString path_;
    kv::Database db_;
    bool made_ = false;
};

} // namespace kvbench
