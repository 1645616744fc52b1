#include "shell/window/QtShellServices.h"

#include "shell/dialogs/frmPW.h"
#include "shell/guards/ShownTexts.h"
#include "shell/services/DesktopActions.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/MakerInfo.h"
#include "shell/services/SystemServices.h"
#include "shell/services/UiHooks.h"
#include "shell/window/Start.h"
#include "shell/window/StartupFlows.h"
#include "shell/window/frmMDI.h"
#include "shell/window/frmSplash.h"
#include "storage/CloseDatabase.h"
#include "storage/Session.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

namespace kv {
namespace {

constexpr int kCommentOnlySection = 21;

QObject* MainWindowControl(const QString& name)
{
    QWidget* main = MainWindowServices().MainWindow.data();
    return main ? main->findChild<QObject*>(name) : nullptr;
}

void SetEnabled(QObject* object, bool enabled)
{
    if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->menuAction()->setEnabled(enabled);
        menu->setEnabled(enabled);
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setEnabled(enabled);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setEnabled(enabled);
    }
}

QMessageBox::StandardButtons BoxButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon BoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton DefaultBoxButton(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    case MessageAnswer::Retry:
        return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
}

MessageAnswer Answer(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Retry:
        return MessageAnswer::Retry;
    default:
        return MessageAnswer::Cancel;
    }
}

// "Name (*.a)|*.a|Other (*.*)|*.*" as Qt's name filters.
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // The dialog takes the patterns from the parentheses, separated by blanks; the
        // program's filters separate them by ";" ("*.mpa;*.dat").
        QString name = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (name.contains(QLatin1Char('('))
                        ? name.replace(QLatin1Char(';'), QLatin1Char(' '))
                        : name + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters;
}

// A dialog's own loop has just ended, and work that holds the event loop may follow (the opening
// of a file after its passphrase or its question): the windows it stood over are painted at
// once, so that the user sees them, not what the dialog left on the screen. Where the window
// system has only just taken the dialog away, it shows its place again only after one more turn
// of the loop. That turn also lets go of windows closed meanwhile, so it is taken only while no
// database is open: then no section window is shown whose code could be waiting on the dialog.
void LetClosedDialogGo()
{
    if (!Session().DatabaseOpen)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    PaintShownWindows();
}

} // namespace

QString DatabaseControlName(DatabaseControl control)
{
    switch (control) {
    case DatabaseControl::optSection:
        return QStringLiteral("optSection");
    case DatabaseControl::mnuFileCloseDB:
        return QStringLiteral("mnuFileCloseDB");
    case DatabaseControl::mnuFileCloseSection:
        return QStringLiteral("mnuFileCloseSection");
    case DatabaseControl::mnuEdit:
        return QStringLiteral("mnuEdit");
    case DatabaseControl::mnuView:
        return QStringLiteral("mnuView");
    case DatabaseControl::mnuToolsBackup:
        return QStringLiteral("mnuToolsBackup");
    case DatabaseControl::mnuToolsDbUtilitiesRepairCompact:
        return QStringLiteral("mnuToolsDbUtilitiesRepairCompact");
    case DatabaseControl::mnuToolsPreferences:
        return QStringLiteral("mnuToolsPreferences");
    case DatabaseControl::mnuViewShowPrivate:
        return QStringLiteral("mnuViewShowPrivate");
    case DatabaseControl::Lock:
        return QStringLiteral("Lock");
    case DatabaseControl::Find:
        return QStringLiteral("Find");
    }
    return QString();
}

QtShellServices::QtShellServices(int timerPwInterval) : timerPwInterval_(timerPwInterval) {}

QtShellServices::~QtShellServices() = default;

void QtShellServices::ShutdownProgram()
{
    EndProgramRoutine();
}

MessageAnswer QtShellServices::ShowMessage(const QString& text, MessageButtons buttons,
                                           MessageIcon icon)
{
    if (buttons == MessageButtons::Ok && icon == MessageIcon::None) {
        UiHooks().ShowMessage(text);
        return MessageAnswer::Ok;
    }
    QMessageBox box(BoxIcon(icon), ProgramTitle(), text, BoxButtons(buttons), DialogOwner());
    box.exec();
    const MessageAnswer answer = Answer(box.standardButton(box.clickedButton()));
    // A question names the record it is about.
    WipeShownTexts(&box);
    LetClosedDialogGo();
    return answer;
}

MessageAnswer QtShellServices::ShowMessageWithDefault(const QString& text, MessageButtons buttons,
                                                      MessageIcon icon, MessageAnswer defaultAnswer)
{
    QMessageBox box(BoxIcon(icon), ProgramTitle(), text, BoxButtons(buttons), DialogOwner());
    const QMessageBox::StandardButton preferred = DefaultBoxButton(defaultAnswer);
    if (box.button(preferred))
        box.setDefaultButton(preferred);
    box.exec();
    const MessageAnswer answer = Answer(box.standardButton(box.clickedButton()));
    WipeShownTexts(&box);
    LetClosedDialogGo();
    return answer;
}

MessageAnswer QtShellServices::AskKeeping(const QString& text, MessageButtons buttons,
                                          MessageIcon icon, MessageAnswer keep)
{
    QMessageBox box(BoxIcon(icon), ProgramTitle(), text, BoxButtons(buttons), DialogOwner());
    QAbstractButton* keeping = box.button(DefaultBoxButton(keep));
    if (keeping) {
        box.setDefaultButton(qobject_cast<QPushButton*>(keeping));
        // Esc, the close button and Alt+F4 press it.
        box.setEscapeButton(keeping);
    }
    box.exec();
    // A box the time-out closed has no button pressed: the user said nothing.
    QAbstractButton* pressed = box.clickedButton();
    const MessageAnswer answer =
        pressed && pressed != keeping ? Answer(box.standardButton(pressed)) : keep;
    WipeShownTexts(&box);
    LetClosedDialogGo();
    return answer;
}

bool QtShellServices::ShowPassphraseDialog(const PassphraseDialogRequest& request)
{
    frmPW dialog(DialogOwner());
    dialog.Configure(request);
    const bool given = dialog.exec() == QDialog::Accepted;
    LetClosedDialogGo();
    return given;
}

void QtShellServices::SetStatusComment(const QString& text, bool onlyInSection21)
{
    if (onlyInSection21 && Session().CurrentSection != kCommentOnlySection)
        return;
    kv::SetStatusComment(text);
    // The storage core says what it is at before work that holds the event loop ("Checking
    // Database...", "Stand By"): the text shows while that work goes on.
    PaintShownWindows();
}

void QtShellServices::SetMainPointerBusy(bool busy)
{
    QWidget* main = MainWindowServices().MainWindow.data();
    if (!main)
        return;
    if (busy)
        main->setCursor(Qt::WaitCursor);
    else
        main->unsetCursor();
}

void QtShellServices::SetFocusedFormBusy(bool busy)
{
    if (busy) {
        busyForm_ = QApplication::activeWindow();
        if (!busyForm_)
            return;
        busyForm_->setCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        if (busyForm_)
            busyForm_->setEnabled(false);
        return;
    }
    if (busyForm_) {
        busyForm_->setEnabled(true);
        busyForm_->unsetCursor();
    }
    busyForm_.clear();
}

void QtShellServices::WaitForTimerPW()
{
    QEventLoop loop;
    auto* timer = qobject_cast<QTimer*>(MainWindowControl(QStringLiteral("timerPW")));
    if (!timer) {
        QTimer::singleShot(timerPwInterval_, &loop, &QEventLoop::quit);
        loop.exec();
        return;
    }
    // The window's own tick stops the timer; the pause ends after it. A window that goes
    // meanwhile ends it too.
    QObject::connect(timer, &QTimer::timeout, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(timer, &QObject::destroyed, &loop, &QEventLoop::quit);
    timer->start();
    loop.exec();
}

void QtShellServices::SetControlEnabled(DatabaseControl control, bool enabled)
{
    SetEnabled(MainWindowControl(DatabaseControlName(control)), enabled);
}

void QtShellServices::mnuViewShowPrivate_Switch()
{
    const bool shown = Session().ShowPrivate;
    if (auto* entry =
            qobject_cast<QAction*>(MainWindowControl(QStringLiteral("mnuViewShowPrivate"))))
        entry->setText(shown ? QStringLiteral("Hide Private Records")
                             : QStringLiteral("Show Private Records"));
    SetEnabled(MainWindowControl(DatabaseControlName(DatabaseControl::Lock)), shown);
}

void QtShellServices::SetStartScreenTexts(const QString& dbName, const QString& dbFolder)
{
    // The start screen shown: one just replaced by the section switch may still wait for its
    // deletion among the main window's children.
    QObject* splash = nullptr;
    if (frmMDI* window = MainWindow())
        splash = window->StartScreen();
    else
        splash = MainWindowControl(QStringLiteral("frmSplash"));
    if (!splash)
        return;
    if (QObject* name = splash->findChild<QObject*>(QStringLiteral("txtDbName")))
        name->setProperty("text", dbName);
    if (QObject* folder = splash->findChild<QObject*>(QStringLiteral("txtDbPath")))
        folder->setProperty("text", dbFolder);
}

void QtShellServices::CloseFocusedWindow()
{
    QWidget* widget = QApplication::focusWidget();
    while (widget && !widget->objectName().startsWith(QLatin1String("frm")))
        widget = widget->parentWidget();
    if (!widget || widget->objectName() == QLatin1String("frmMDI") ||
        widget->objectName() == QLatin1String("frmSplash"))
        return;
    widget->close();
}

void QtShellServices::SelectSection(int code)
{
    frmMDI* window = MainWindow();
    if (!window)
        return;
    // The storage core asks for the start screen when it closes a database; that shows no
    // records, so a locked program shows it without asking for the passphrase.
    if (code == 0)
        window->SwitchToStartScreen();
    else
        kv::SelectSection(code);
}

std::optional<QString> QtShellServices::ShowFileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(DialogOwner(), request.Title);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.ConfirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(request.Filter);
    dialog.setNameFilters(filters);
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    // The dialogs start among the user's databases, not in whatever folder the program was
    // started from.
    const QString databases = DefaultDatabaseFolder();
    dialog.setDirectory(QFileInfo(databases).isDir() ? databases
                                                     : GetSpecialFolder(SpecialFolderPersonal));
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    LetClosedDialogGo();
    if (!chosen || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void QtShellServices::OpenWebDocument(const QString& document)
{
    kv::OpenWebDocument(document);
}

} // namespace kv
