#pragma once
// Error numbers of the database engine layer. Callers in storage compare these numbers, so they
// keep the values the rest of the program was written against; every refusal of the layer is a
// DaoError carrying one of them.
#include <QString>
#include <exception>
#include <string>

namespace kv {

namespace DaoErr {
constexpr int Overflow = 6; // a number outside the column's range
constexpr int OutOfMemory = 7;
constexpr int Reserved = 3000;          // an engine failure with no number of its own
constexpr int UpdateWithoutEdit = 3020; // Update/CancelUpdate/assignment without AddNew or Edit
constexpr int NoCurrentRecord = 3021;
constexpr int DuplicateKey = 3022; // a unique index refused the row
constexpr int FileNotFound = 3024;
constexpr int DiskFull = 3026;
constexpr int ReadOnly = 3027;            // database, handle or recordset cannot be changed
constexpr int WritesRefused = 3033;       // the file takes no more writes (DBEngine::RefuseWrites)
constexpr int NotInTransaction = 3034;    // commit or rollback without BeginTrans
constexpr int DiskError = 3043;           // input/output failure
constexpr int PathNotFound = 3044;        // the folder does not exist or the path is no file
constexpr int FileInUse = 3045;           // the file is open in this program
constexpr int NotADatabase = 3049;        // not a database, truncated or damaged
constexpr int CannotLock = 3050;          // the file system offers no lock on the file
constexpr int CannotOpen = 3051;          // no permission, or the system refused the open
constexpr int TooFewParameters = 3061;    // unknown column name or missing parameter values
constexpr int CannotExecuteSelect = 3065; // Execute given a SELECT
constexpr int SyntaxError = 3075;         // statement or expression the engine cannot run
constexpr int TableNotFound = 3078;
constexpr int UndefinedFunction = 3085;
constexpr int TableExists = 3010;
constexpr int DatabaseExists = 3204; // CreateDatabase on a path that is taken
constexpr int InvalidOperation = 3219;
constexpr int NoFieldDefined = 3264; // a table or index definition without fields
constexpr int ItemNotFound = 3265;   // no column or table of that name
constexpr int PropertyNotFound = 3270;
constexpr int InvalidFieldType = 3259;
constexpr int NotSupported = 3251; // operation not available on this recordset
constexpr int PrimaryKeyExists = 3283;
constexpr int IndexExists = 3284;
constexpr int FieldDefinitionSyntax = 3292;
constexpr int AlterTableSyntax = 3293;
constexpr int FieldTooSmall = 3163;     // a text longer than its column allows
constexpr int NullNotAllowed = 3162;    // Null assigned to a Yes/No column
constexpr int FieldNotUpdatable = 3164; // the auto-numbered key assigned by the caller
constexpr int RecordDeleted = 3167;     // the current row no longer exists
constexpr int ObjectExists = 3367;      // CreateProperty of a name already present
constexpr int FieldExists = 3380;       // ADD COLUMN of a column the table has
constexpr int UnknownDefault = 3388;    // a default value the engine cannot evaluate
constexpr int ObjectClosed = 3420;      // use of a closed database or recordset
constexpr int ConversionError = 3421;   // a value that cannot become the column's type
constexpr int Locked = 3734;            // locked by another program
} // namespace DaoErr

// The layer's own description of an error number (never empty).
QString DaoErrorText(int number);

// The system's words for an errno value ("Operation not permitted").
QString SystemErrorText(int error);

class DaoError : public std::exception {
public:
    // The description is the standard text of the number, followed by the detail in
    // parentheses when one is given.
    explicit DaoError(int number, const QString& detail = QString());

    int number() const noexcept { return number_; }
    const QString& description() const noexcept { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    QString description_;
    std::string what_;
};

} // namespace kv
