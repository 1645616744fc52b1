#pragma once
// The promotion dialog, shown when the user chooses a section this edition does not offer: an
// invitation to the maker's full suite and a button to its download page.
#include <QDialog>

namespace kv {

class frmGotoDownload : public QDialog {
public:
    explicit frmGotoDownload(QWidget* parent = nullptr);

private:
    void cmdGotoDownload_Click();
};

} // namespace kv
