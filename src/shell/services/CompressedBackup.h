#pragma once
// The compressed backup file (.kvz). Layout, all numbers little-endian:
//   [0, C)            one zlib stream (RFC 1950) of the whole source file at zlib's default
//                     level; for a file of up to 256 KiB exactly the bytes of compress(), for a
//                     larger one blocks of 256 KiB deflated on several threads and joined
//   [C, C+L)          the source path as the caller passed it, one byte per character in
//                     Windows-1252, no terminator (StoredPathBytes: a path the field cannot
//                     hold is stored as its file name)
//   C+L               L, the path length, 1..255
//   C+L+1             the marker 3
//   C+L+2 .. C+L+5    the uncompressed size, 32-bit two's complement
// The trailer is read from the end of the file, so any zlib tool expands the first C bytes.
// The codec streams from file to file in fixed blocks: memory use does not grow with the file.
// It never shows anything; a failed operation names the message its caller shows.
#include "platform/ByteString.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kv {

// The message for a file that is not one of the program's backups.
inline constexpr int BackupNotRecognizedMessage = 131;

enum class BackupError {
    None,
    EmptyFile,         // message 133
    AlreadyCompressed, // message 130: the source is itself a complete, intact backup
    SourceUnreadable,  // compress: no message; expand: message 131
    SourceTooLarge,    // the size does not fit the 32-bit size field
    PathNotStorable,   // source path without a plain file name
    DestinationExists, // a backup never replaces a file
    DestinationUnwritable,
    CompressionFailed, // zlib refused while compressing
    NotABackup,        // message 131: no valid trailer
    DamagedStream,     // message 131: the stream does not expand to exactly the stored size
    OutputUnwritable,  // message 131
    DiskFull,          // expand: the output's disk (or the user's quota on it) is full; no message
};

// What the trailer of a backup says.
struct CompressedBackupFile {
    qint64 fileSize = 0;         // C + L + 6
    qint64 streamSize = 0;       // C
    ByteString storedPathBytes;  // the L path bytes as stored
    QString storedPath;          // the same, as text; information only, never opened
    qint64 uncompressedSize = 0; // 1 .. 2^31-1
};

struct BackupResult {
    BackupError error = BackupError::None;
    int message = 0;  // 130, 131 or 133 for kv::GetMessageText; 0 when the caller reports itself
    qint64 bytes = 0; // compress: bytes written (stream and trailer); expand: bytes expanded
    CompressedBackupFile backup; // ReadBackupTrailer and ExpandFile: the trailer read
    bool ok() const { return error == BackupError::None; }
};

// What the trailer stores for a source path: the path itself when it has at most 255 characters,
// all in Windows-1252; else its file name when that has; else the file name with "_" for each
// character outside Windows-1252 (at most its last 255 characters). Nothing for a path without a
// plain file name.
std::optional<ByteString> StoredPathBytes(const QString& source);

// Compresses source into a new file at destination. Refuses an empty source (133), a source
// that is already an intact backup (130), a source path without a plain file name, and an
// existing destination; the trailer keeps StoredPathBytes(source). Writes beside destination first
// and moves the file into place only when whole.
BackupResult CompressFile(const QString& source, const QString& destination);

// Reads and checks the trailer of a backup: an empty file gives 133, anything that is not a
// plausible backup 131. Does not expand the stream.
BackupResult ReadBackupTrailer(const QString& backupPath);

// Expands backupPath into outputPath, which the caller chooses (the stored path is only
// reported). The result replaces an existing output file only once it has expanded to exactly
// the stored size with an intact stream; on any failure the output path is left as it was.
// Failures give 131 (133 for an empty backup file).
BackupResult ExpandFile(const QString& backupPath, const QString& outputPath);

// The name of the expanded file for a stored path: its file name (the text after the last "/"
// or "\") less the last character, followed by "r" ("C:\Data\mydata.kvn" gives "mydata.kvr").
// Nothing when the stored path has no plain file name (empty, "." or "..", a leading ":").
std::optional<QString> ExpandedFileName(const QString& storedPath);

// The database file's name up to its first ".".
QString BackupTitle(const QString& databasePath);
// "<title><yymmddHHnnss>.kvz".
QString BackupFileName(const QString& databasePath, const QDateTime& stamp);
// The full path of a backup in folder that names no existing file: BackupFileName, or when that
// exists "<title><stamp>.<n>.kvz" with the smallest free n from 2 (the part before the first "."
// stays title and stamp). The empty text when no free name is found.
QString UniqueBackupPath(const QString& folder, const QString& databasePath,
                         const QDateTime& stamp);

} // namespace kv
