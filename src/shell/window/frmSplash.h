#pragma once
// The start screen, the window of section 0: the edition, the version, the legal notice and the
// name and folder of the open database. It holds no data and no commands.
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;

namespace kv {

class frmSplash : public QWidget {
public:
    explicit frmSplash(QWidget* parent = nullptr);

    // Fills every text from the edition title, the program version and DbPath. Run at creation
    // and again by whoever reopens the database, so that the texts follow the open file.
    void Form_Load();

    // What closing a database leaves: "   No database open" and no folder.
    void ShowNoDatabase();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Resize();

    QFrame* splashFrame_ = nullptr;
    QLabel* picLiteVersion_ = nullptr;
    QLabel* labLiteVersion_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblCopyright_ = nullptr;
    QLineEdit* txtDbName_ = nullptr;
    QLineEdit* txtDbPath_ = nullptr;
    QLineEdit* txtCursor_ = nullptr;
};

} // namespace kv
