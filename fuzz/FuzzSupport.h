#pragma once
// What the fuzz targets share: a program environment of their own (an empty home for the
// settings, the Qt application object), a folder for the files an input becomes, a scripted
// shell that types one fixed passphrase, and the seeds every target writes for itself.
//
// A target is one source file with LLVMFuzzerTestOneInput and, once at file scope,
// KELVANE_FUZZ_SEEDS(function): the function writes the target's seed inputs with WriteSeed.
// "fuzz_name --write-seeds=DIR" writes them into DIR and ends; fuzz/run.sh does that first.
#include "platform/ByteString.h"
#include "storage/ShellServices.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <string_view>

namespace kvfuzz {

// The passphrase the database and restore targets open their files with.
inline const QString Passphrase = QStringLiteral("Fuzzing passphrase 1");
// Its hash, as an accepted entry leaves it.
kv::ByteString PassphraseHash();

// A folder of this process for the files of one input (in memory where the system offers it).
QString WorkFolder();
// Removes everything in WorkFolder.
void ClearWorkFolder();

// The session as at program start: nothing open, no user, no secrets, the program not ending.
void ResetSession();

// A new database at path keyed with Passphrase, as the program's creation makes it: the file,
// its key records, the first user and the information record. The session keeps DbPath and the
// key material, so that records can be added through the sections' own savers; nothing is
// open. 0, or the failing step's code.
int MakeKeyedDatabase(const QString& path);

// The shell of the targets: types Passphrase, answers the first repair question of an input
// with Yes (the repair runs) and every other Yes/No question with No, OK boxes with OK and every
// other question with Cancel. Installed from the first call on.
class FuzzShell final : public kv::ShellServices {
public:
    // Back to the answers of a new input.
    void Reset() { yesLeft_ = 1; }

    void ShutdownProgram() override {}
    kv::MessageAnswer ShowMessage(const QString& text, kv::MessageButtons buttons,
                                  kv::MessageIcon icon) override;
    bool ShowPassphraseDialog(const kv::PassphraseDialogRequest& request) override;
    void SetStatusComment(const QString&, bool) override {}
    void SetMainPointerBusy(bool) override {}
    void SetFocusedFormBusy(bool) override {}
    void WaitForTimerPW() override {}
    void SetControlEnabled(kv::DatabaseControl, bool) override {}
    void mnuViewShowPrivate_Switch() override {}
    void SetStartScreenTexts(const QString&, const QString&) override {}
    void CloseFocusedWindow() override {}
    void SelectSection(int) override {}
    std::optional<QString> ShowFileDialog(const kv::FileDialogRequest&) override
    {
        return std::nullopt;
    }

private:
    int yesLeft_ = 1;
};
FuzzShell& Shell();

// Writes one seed input into the folder the seeds are written to.
void WriteSeed(const QString& name, std::string_view bytes);
void WriteSeed(const QString& name, const QByteArray& bytes);

// The bytes of a file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);
// Writes bytes to a new file at path; false when that fails.
bool WriteFile(const QString& path, std::string_view bytes);

using SeedWriter = std::function<void()>;
struct SeedRegistration {
    explicit SeedRegistration(SeedWriter writer);
};

} // namespace kvfuzz

#define KELVANE_FUZZ_SEEDS(function)                                                               \
    namespace {                                                                                    \
    const ::kvfuzz::SeedRegistration kvfuzzSeeds(function);                                        \
    }
