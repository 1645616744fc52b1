#pragma once
// The tip of the day. Loading it reads the start-up switch: when tips are off, or no tip comes,
// the dialog closes before it is seen (exec returns at once and show shows nothing). Otherwise
// it shows a tip and ticks "Show Tips at Startup", which writes the switch on.
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;

namespace kv {

// The registry value of the start-up switch of the tips.
inline const QString TipsAtStartupSetting = QStringLiteral("Startup\\ShowTipsAtStartup");

class frmTip : public QDialog {
public:
    // draw gives the general-purpose draws, 0 <= r < 1, that choose the tips.
    explicit frmTip(QWidget* parent = nullptr, std::function<double()> draw = nullptr);

    // Shows a tip chosen at random (its section word and its hint) and returns its text; the
    // empty text, with the labels left as they were, when none comes.
    QString DisplayCurrentTip();

    // Whether the load closed the dialog.
    bool ClosedAtLoad() const { return closedAtLoad_; }

    int exec() override;
    void setVisible(bool visible) override;

private:
    void cmdNextTip_Click();
    void chkLoadTipsAtStartup_Click(bool checked);
    void cmdOK_Click();

    std::function<double()> draw_;
    QLabel* lblTipSection_ = nullptr;
    QLabel* lblTipText_ = nullptr;
    QCheckBox* chkLoadTipsAtStartup_ = nullptr;
    bool closedAtLoad_ = false;
};

} // namespace kv
