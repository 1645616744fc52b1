#pragma once
// The search across sections as the user runs it, for the benchmarks that time it: the Find
// window open over one section, the text typed key by key, Find clicked, the hit list shown.
// Find stays disabled after a search until the text changes, so a second search types the text
// again, as the user must; a click that found Find disabled, or that left the list as it was,
// is no search, and the run says so. With KELVANE_BENCH_PAINTS set in the environment, every
// search prints how long its click took and each paint that followed it (on stderr).
#include "shell/window/SectionModule.h"

#include <QString>
#include <memory>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv {
class frmFind;
}

namespace kvbench {

// A section's module registered for the Find window while this lives (the window finds a
// section through its registered module), every module registered before taken out first.
class RegisteredSection {
public:
    explicit RegisteredSection(std::shared_ptr<kv::SectionModule> module);
    ~RegisteredSection();
    RegisteredSection(const RegisteredSection&) = delete;
    RegisteredSection& operator=(const RegisteredSection&) = delete;
    kv::SectionModule& Module() { return *module_; }

private:
    std::shared_ptr<kv::SectionModule> module_;
};

class FindWindowRun {
public:
    // The window of an edition of that one section, so that only its box is ticked, shown at
    // 900 by 600 and painted.
    explicit FindWindowRun(int sectionCode);
    ~FindWindowRun();
    FindWindowRun(const FindWindowRun&) = delete;
    FindWindowRun& operator=(const FindWindowRun&) = delete;

    // Empties the text box and types text into it key by key (untimed), then clicks Find: the
    // wait from the click to the end of the window's last paint (the hit list laid out and
    // painted, every hit an item of it, the window grown, the summary shown), in seconds. Ran tells
    // whether the click ran a search.
    double Search(const QString& text);
    // Types text and clicks Find as Search does; `after` seconds after the click, another thread
    // posts a click on Cancel, as the user's click reaches the window at a time of its own while
    // the pass runs. Seconds from that click to the pass stopped, and to the window's last paint.
    struct Stop {
        double Clicked = 0, Stopped = 0, Painted = 0;
        bool Cancelled = false; // the summary says the search stopped part-way
        QString Summary;
    };
    Stop SearchAndCancel(const QString& text, double after);
    bool Ran() const { return ran_; }
    std::size_t Listed() const;

private:
    void Type(const QString& text);

    std::unique_ptr<kv::frmFind> window_;
    QLineEdit* text_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTreeWidget* list_ = nullptr;
    bool ran_ = true;
};

} // namespace kvbench
