#pragma once
// The import frame on a keyed database file: a scripted user interface, a target that stores
// one plain row per record, and Palm files written from the layouts into the test's folder.
#include "PalmFileWriter.h"
#include "exchange/PalmImport.h"
#include "platform/Dao.h"
#include "storage/KeyedDatabaseFixture.h"

#include <QFile>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <set>

namespace kvtest {

// Answers the dialog with `file` (nothing: Cancel) and the questions from `answers` (OK once
// the queue is empty); records what it is shown.
class ScriptedImportUi final : public kv::PalmImportUi {
public:
    std::optional<QString> file;
    std::deque<bool> answers;
    std::function<void()> duringEvents;

    QStringList dialogs;  // "title|filter"
    QStringList messages; // every message and question, in order
    QStringList log;      // busy changes and status comments
    QString lastStatus;
    std::int64_t statusCount = 0;

    QString ShowOpenFileDialog(const QString& title, const QString& filter) override
    {
        dialogs << title + QLatin1Char('|') + filter;
        return file.value_or(QString());
    }
    void ShowMessage(const QString& text) override { messages << text; }
    bool AskOkCancel(const QString& text) override
    {
        messages << QStringLiteral("? ") + text;
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void SetBusy(bool busy) override { log << (busy ? "busy" : "ready"); }
    void SetStatusComment(const QString& text) override
    {
        // Only the first few are kept: a large import would fill the log.
        if (++statusCount <= 8)
            log << text;
        lastStatus = text;
    }
    void ProcessEvents() override
    {
        if (duringEvents)
            duringEvents();
    }
};

// Stores each record as one row of the import's section with its record id in fR5 and its
// section category in fG1; can fail or throw at a chosen record, and leave out the records
// whose numbers are in leaveOut.
class RowTarget final : public kv::PalmImportTarget {
public:
    int section = 14;
    bool writeRows = true;
    bool acceptHeader = true;
    std::int64_t refuseAt = 0;
    std::int64_t throwAt = 0;
    std::set<std::int64_t> leaveOut;

    std::vector<std::size_t> kinds; // the variant index of every record handed over
    std::int64_t lastNumber = 0;
    bool numbersInOrder = true;
    QString headerFileName;
    int refreshed = 0;

    bool HeaderRead(const kv::PalmFileHeader& header) override
    {
        headerFileName = header.FileName;
        return acceptHeader;
    }
    kv::StoreOutcome StoreRecord(const kv::PalmRecord& record,
                                 const kv::PalmRecordContext& c) override
    {
        if (c.Number != lastNumber + 1)
            numbersInOrder = false;
        lastNumber = c.Number;
        if (kinds.size() < 16)
            kinds.push_back(record.index());
        if (c.Number == refuseAt)
            return {1, std::nullopt};
        if (c.Number == throwAt)
            throw kv::DaoError(kv::DaoErr::DiskFull);
        if (leaveOut.count(c.Number))
            return {0, kv::Refusal{QStringLiteral("Name %1").arg(c.RecordId),
                                   QStringLiteral("reason %1").arg(c.Number)}};
        if (!writeRows)
            return {};
        kv::Recordset rs = c.Db.OpenRecordset(QStringLiteral("tt"));
        rs.AddNew();
        rs.SetValue("fSec", section);
        rs.SetValue("fR5", c.RecordId);
        rs.SetValue("fG1", c.Category);
        rs.Update();
        return {};
    }
    void Refresh() override { ++refreshed; }
};

class PalmImportTest : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        path = NewFile();
        OpenCurrentDatabase();
    }

    QString Write(const std::string& bytes, const QString& name = QStringLiteral("palm.dat"))
    {
        const QString file = folder.file(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return file;
    }

    std::int64_t Rows(int section) { return CountRows(path, QStringLiteral("fSec=?"), {section}); }

    // fR5 and fG1 of a section's rows, in the order they were added.
    std::vector<std::pair<std::int32_t, int>> RowIdsAndCategories(int section)
    {
        std::vector<std::pair<std::int32_t, int>> rows;
        kv::Database db = kv::DBEngine::OpenDatabase(path);
        kv::Recordset rs =
            db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=? ORDER BY fR5"),
                             kv::dbOpenSnapshot, {section});
        for (; !rs.Eof(); rs.MoveNext())
            rows.emplace_back(static_cast<std::int32_t>(rs.Value("fR5").AsInteger()),
                              static_cast<int>(rs.Value("fG1").AsInteger()));
        return rows;
    }

    QString Catalogue(int section)
    {
        QString catalogue;
        EXPECT_EQ(kv::LoadCategories(section, std::nullopt, catalogue), 0);
        return catalogue;
    }

    QString path;
    ScriptedImportUi ui;
    RowTarget target;
};

} // namespace kvtest
