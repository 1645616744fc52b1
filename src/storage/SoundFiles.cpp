#include "storage/SoundFiles.h"

#include "platform/Cipher.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QFileInfo>

namespace kv {
namespace {

// The value's name: a digest of the file's full path, so that any path makes one plain name.
QString ValuePath(const QString& path)
{
    QFileInfo info(path);
    const QString full = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray name = full.toUtf8();
    std::array<std::uint8_t, Sha256Length> digest{};
    SHA2_BytesHash(digest.data(), name.constData(), static_cast<std::size_t>(name.size()));
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest.data()), 16).toHex();
    return QStringLiteral("SoundFiles\\") + QString::fromLatin1(hex);
}

QString Hex(const FileFingerprint& fingerprint)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(fingerprint.data()),
                                          static_cast<qsizetype>(fingerprint.size()))
                                   .toHex());
}

// The engine asks before it plays a journal left beside a file back into it: a file as a sound
// session left it has had no write since, so no journal of this program's can change it.
const bool kWitnessInstalled = [] {
    DBEngine::SetSoundFileWitness(&IsKnownSound);
    return true;
}();

} // namespace

bool IsKnownSound(const QString& path, const FileFingerprint& fingerprint)
{
    const QString stored = RegReadString(ValuePath(path));
    return !stored.isEmpty() && stored == Hex(fingerprint);
}

void RememberSound(const QString& path, const FileFingerprint& fingerprint)
{
    RegWriteString(ValuePath(path), Hex(fingerprint));
}

bool IsRemembered(const QString& path)
{
    return !RegReadString(ValuePath(path)).isEmpty();
}

void ForgetSound(const QString& path)
{
    const QString value = ValuePath(path);
    if (!RegReadString(value).isEmpty())
        RegDeleteValue(value);
}

QString SetSoundMarkAside(const QString& path)
{
    const QString value = ValuePath(path);
    const QString mark = RegReadString(value);
    if (!mark.isEmpty())
        RegDeleteValue(value);
    return mark;
}

void PutSoundMarkBack(const QString& path, const QString& mark)
{
    if (!mark.isEmpty())
        RegWriteString(ValuePath(path), mark);
}

SoundMarkAsideWhileRewritten::SoundMarkAsideWhileRewritten(const QString& path)
    : path_(path), mark_(SetSoundMarkAside(path))
{
}

SoundMarkAsideWhileRewritten::~SoundMarkAsideWhileRewritten()
{
    if (!rewritten_)
        PutSoundMarkBack(path_, mark_);
}

bool RememberSoundIfOnlyOurs(const QString& path)
{
    const std::optional<FileFingerprint> fingerprint = DBEngine::EndWatch(path);
    if (!fingerprint)
        return false;
    RememberSound(path, *fingerprint);
    return true;
}

bool RememberSound(const QString& path)
{
    try {
        RememberSound(path, DBEngine::FingerprintFile(path));
        return true;
    } catch (const DaoError&) {
        return false;
    }
}

} // namespace kv
