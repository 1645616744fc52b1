#include "FindWindow.h"

#include "BenchRegistry.h"
#include "shell/window/frmFind.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace kvbench {
namespace {

// What no hit's item shows: left in the list before a click, it is gone once the click ran a
// search (which empties the list first).
const QString kMark = QStringLiteral("\u2014 no search ran \u2014");

// The offscreen platform says, for every change of a window's size limits (the Find window
// grows with its first search), that it does not pass them on: nothing the figures need.
QtMessageHandler g_earlier = nullptr;
void QuietSizeHints(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_earlier)
        g_earlier(type, context, text);
}

} // namespace

RegisteredSection::RegisteredSection(std::shared_ptr<kv::SectionModule> module)
    : module_(std::move(module))
{
    kv::ClearSectionModules();
    kv::RegisterSectionModule(module_);
}

RegisteredSection::~RegisteredSection()
{
    kv::ClearSectionModules();
}

FindWindowRun::FindWindowRun(int sectionCode)
    : window_(std::make_unique<kv::frmFind>(nullptr, QString::number(sectionCode)))
{
    g_earlier = qInstallMessageHandler(&QuietSizeHints);
    window_->resize(900, 600);
    window_->show();
    QApplication::processEvents();
    text_ = window_->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    find_ = window_->findChild<QPushButton*>(QStringLiteral("cmdFind"));
    list_ = window_->findChild<QTreeWidget*>(QStringLiteral("LV"));
}

FindWindowRun::~FindWindowRun()
{
    window_.reset();
    qInstallMessageHandler(g_earlier);
}

double FindWindowRun::Search(const QString& text)
{
    // Typed as the user types: the box emptied, then a key for each character, each key's
    // events run, as the window sees them.
    text_->setFocus();
    text_->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(text_, &erase);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text_, &press);
        QApplication::sendEvent(text_, &release);
    }
    QApplication::processEvents();
    ran_ = find_->isEnabled() && text_->text() == text;
    auto* mark = new QTreeWidgetItem(list_);
    mark->setText(1, kMark);
    // The events the click posts lay out and paint the hit list: the user's wait.
    const double seconds = Seconds([&] {
        find_->click();
        QApplication::processEvents();
    });
    const QList<QTreeWidgetItem*> left = list_->findItems(kMark, Qt::MatchExactly, 1);
    ran_ = ran_ && left.isEmpty();
    qDeleteAll(left);
    return seconds;
}

std::size_t FindWindowRun::Listed() const
{
    return static_cast<std::size_t>(list_->topLevelItemCount());
}

} // namespace kvbench
