/*
 * Turns the numbers that the engine layer raises into English sentences, and builds the exception
 * that carries them. A DaoError takes its base sentence from the number, adds the caller's detail,
 * and then forms the text for what() from both, so all the wording is settled once, at
 * construction. Text for an errno value comes from the system instead and reaches an exception
 * only when a caller passes it in as detail. Nothing here keeps state between calls.
 */
#include "platform/DaoErrors.h"

#include <cstring>

namespace kv {

// Maps through a plain switch, so a number without a case still gets a usable sentence from the
// default branch. Callers tell errors apart by number, while the sentence also becomes the start
// of every DaoError description.
QString DaoErrorText(int number)
{
    // The order of the cases has no effect, but two constants with the same value would not
    // compile here, which keeps the numbers listed distinct.
    switch (number) {
    case DaoErr::Overflow:
        return QStringLiteral("Overflow.");
    case DaoErr::OutOfMemory:
        return QStringLiteral("Out of memory.");
    case DaoErr::UpdateWithoutEdit:
        return QStringLiteral("Update or CancelUpdate without AddNew or Edit.");
    case DaoErr::NoCurrentRecord:
        return QStringLiteral("No current record.");
    case DaoErr::DuplicateKey:
        return QStringLiteral("The change would create a duplicate value in a unique index.");
    case DaoErr::FileNotFound:
        return QStringLiteral("The database file cannot be found.");
    case DaoErr::DiskFull:
        return QStringLiteral("There is not enough space on the disk.");
    case DaoErr::ReadOnly:
        return QStringLiteral("Cannot update. The database or object is read-only.");
    case DaoErr::WritesRefused:
        return QStringLiteral("The change was not saved: nothing more is written into this "
                              "database file.");
    case DaoErr::NotInTransaction:
        return QStringLiteral("Commit or rollback without a transaction begun.");
    case DaoErr::DiskError:
        return QStringLiteral("Disk or network error.");
    case DaoErr::PathNotFound:
        return QStringLiteral("The path is not valid or its folder does not exist.");
    case DaoErr::FileInUse:
        return QStringLiteral("The file is already in use.");
    case DaoErr::NotADatabase:
        return QStringLiteral("The file is not a database of this program, or it is damaged.");
    case DaoErr::CannotLock:
        return QStringLiteral("The file cannot be locked.");
    case DaoErr::CannotOpen:
        return QStringLiteral("The file cannot be opened; you may need permission to use it.");
    case DaoErr::TooFewParameters:
        return QStringLiteral("Too few parameters, or an unknown column name.");
    case DaoErr::CannotExecuteSelect:
        return QStringLiteral("A select query cannot be executed.");
    case DaoErr::SyntaxError:
        return QStringLiteral("Syntax error in the statement.");
    case DaoErr::TableNotFound:
        return QStringLiteral("The input table cannot be found.");
    case DaoErr::UndefinedFunction:
        return QStringLiteral("Undefined function in expression.");
    case DaoErr::TableExists:
        return QStringLiteral("The table already exists.");
    case DaoErr::DatabaseExists:
        return QStringLiteral("The database already exists.");
    case DaoErr::InvalidOperation:
        return QStringLiteral("Invalid operation.");
    case DaoErr::NoFieldDefined:
        return QStringLiteral("No field defined; the definition cannot be appended.");
    case DaoErr::ItemNotFound:
        return QStringLiteral("Item not found in this collection.");
    case DaoErr::PropertyNotFound:
        return QStringLiteral("Property not found.");
    case DaoErr::InvalidFieldType:
        return QStringLiteral("Invalid field data type.");
    case DaoErr::NotSupported:
        return QStringLiteral("Operation is not supported for this type of object.");
    case DaoErr::PrimaryKeyExists:
        return QStringLiteral("The primary key already exists.");
    case DaoErr::IndexExists:
        return QStringLiteral("The index already exists.");
    case DaoErr::FieldDefinitionSyntax:
        return QStringLiteral("Syntax error in field definition.");
    case DaoErr::AlterTableSyntax:
        return QStringLiteral("Syntax error in ALTER TABLE statement.");
    case DaoErr::FieldTooSmall:
        return QStringLiteral(
            "The field is too small to accept the amount of data you attempted to add.");
    case DaoErr::NullNotAllowed:
        return QStringLiteral("The Null value cannot be assigned to this field.");
    case DaoErr::FieldNotUpdatable:
        return QStringLiteral("The field cannot be updated.");
    case DaoErr::RecordDeleted:
        return QStringLiteral("The record is deleted.");
    case DaoErr::ObjectExists:
        return QStringLiteral("An object with that name is already in the collection.");
    case DaoErr::FieldExists:
        return QStringLiteral("The field already exists in the table.");
    case DaoErr::UnknownDefault:
        return QStringLiteral("Unknown function or value in a default value.");
    case DaoErr::ObjectClosed:
        return QStringLiteral("Object invalid or no longer set.");
    case DaoErr::ConversionError:
        return QStringLiteral("Data type conversion error.");
    case DaoErr::Locked:
        return QStringLiteral("The database is locked by another program and cannot be used now.");
    // DaoErr::Reserved has no case and lands here, as does any number outside DaoErr: 3000 gives
    // "Database engine error 3000." The number stays in the text because nothing else would
    // identify the failure.
    default:
        return QStringLiteral("Database engine error %1.").arg(number);
    }
}

// Takes the errno value as an argument rather than reading errno itself, so a caller can save it
// before cleanup calls overwrite it.
QString SystemErrorText(int error)
{
    // strerror answers in the encoding of the current locale, hence the local 8-bit conversion.
    // The conversion also copies the text, which a later strerror call may overwrite.
    return QString::fromLocal8Bit(std::strerror(error));
}

// The description must be complete before what_ is built from it. Keeping what_ as a member lets
// what() hand out a pointer that stays valid as long as the exception object does.
DaoError::DaoError(int number, const QString& detail)
    : number_(number), description_(DaoErrorText(number))
{
    // With DiskFull and the detail "/data/a.db" the description becomes "There is not enough space
    // on the disk. (/data/a.db)"; an empty detail adds no empty parentheses.
    if (!detail.isEmpty())
        description_ += QStringLiteral(" (") + detail + QLatin1Char(')');
    // The number is filled in before the description, because each arg() call scans the whole
    // string again: a detail containing "%1", such as an odd file name, would otherwise be taken
    // for a placeholder. The result reads like "Error 3021: No current record.", in UTF-8.
    what_ = QStringLiteral("Error %1: %2").arg(number).arg(description_).toStdString();
}

} // namespace kv
