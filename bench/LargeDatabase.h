#pragma once
// A large database made as the program makes one, for the benchmarks that time what the user
// waits for on a real file: a new database with its passphrase and keys, filled through the
// sections' own save functions with records of all seven sections, and closed as the program
// closes it.
#include "BenchRegistry.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"

#include <QDate>
#include <QString>
#include <cstdio>
#include <optional>

namespace kvbench {

inline const QString kBenchPassphrase = QStringLiteral("a passphrase of the bench");
// The day the bench's windows take for today.
inline const QDate kBenchToday(2016, 6, 15);

// The shell of a user who types the passphrase and presses Return at once; the moment the
// dialog returns starts the clock.
class BenchShell final : public kv::ShellServices {
public:
    BenchShell() { kv::InstallShellServices(this); }
    ~BenchShell() override { kv::InstallShellServices(nullptr); }
    BenchShell(const BenchShell&) = delete;
    BenchShell& operator=(const BenchShell&) = delete;

    Clock::time_point returnPressed;
    int messages = 0;

    void ShutdownProgram() override {}
    kv::MessageAnswer ShowMessage(const QString& text, kv::MessageButtons, kv::MessageIcon) override
    {
        ++messages;
        std::printf("  message: %s\n", qPrintable(text));
        return kv::MessageAnswer::Ok;
    }
    bool ShowPassphraseDialog(const kv::PassphraseDialogRequest&) override
    {
        kv::Session().PassphraseText.Assign(
            QString(kBenchPassphrase.constData(), kBenchPassphrase.size()));
        returnPressed = Clock::now();
        return true;
    }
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
};

// Makes the database at path (no file there yet) with kBenchPassphrase and the given number of
// records, through the installed shell (a BenchShell), and closes it. False when a step failed.
bool MakeLargeDatabase(const QString& path, long records);

} // namespace kvbench
