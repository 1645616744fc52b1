#pragma once
// The edit dialogs on a real keyed database: a scripted shell answers the message boxes, the
// main window's modal display runs scripts for the nested category editor, and helpers reach
// controls by their names.
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/UiHooks.h"
#include "storage/Categories.h"
#include "storage/KeyedDatabaseFixture.h"
#include "support/NamedControls.h"
#include "texts/MessageTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <deque>
#include <functional>

namespace kvtest {

inline QString TextOf(QObject& parent, const char* name)
{
    if (auto* line = parent.findChild<QLineEdit*>(QLatin1String(name)))
        return line->text();
    if (auto* plain = parent.findChild<QPlainTextEdit*>(QLatin1String(name)))
        return plain->toPlainText();
    ADD_FAILURE() << "no text box " << name;
    return QString();
}

// Shows the dialog and makes it the active window, as a user's dialog in front is.
inline bool Activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Types into the control that has the focus: through the protected-entry hook while the dialog
// is in front.
inline void Type(QWidget& dialog, const char* control, const QString& text)
{
    QWidget* box = Child<QWidget>(dialog, control);
    box->setFocus();
    QWidget* target = QApplication::focusWidget();
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(target, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
}

class NoteDialogTest : public KeyedDatabaseTest {
protected:
    NoteDialogTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        kv::DialogState() = kv::DialogStateValues();
        path = NewFile();
        OpenCurrentDatabase();
        kv::Session().ShowPrivate = true;
        kv::MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            if (scripts.empty()) {
                ADD_FAILURE() << "no script for " << dialog.objectName().toStdString();
                dialog.reject();
            } else {
                const auto script = scripts.front();
                scripts.pop_front();
                script(dialog);
            }
            return dialog.result();
        };
        kv::UiHooks().InputBox = [this](const QString&, const QString&,
                                        const QString&) -> std::optional<QString> {
            if (names.empty())
                return std::nullopt;
            const QString name = names.front();
            names.pop_front();
            return name;
        };
    }
    ~NoteDialogTest() override
    {
        kv::MainWindowSlots() = kv::MainWindowSlotTable();
        kv::UiHooks() = kv::DefaultUiHooks();
        kv::DialogState() = kv::DialogStateValues();
        QLocale::setDefault(QLocale::c());
    }

    // The category editor's script: shown, one category made per name, left with OK; or left
    // with Esc when no name is given.
    std::function<void(QDialog&)> CategoryEditor(QStringList newNames)
    {
        return [this, newNames](QDialog& editor) {
            editor.show();
            for (const QString& name : newNames) {
                names.push_back(name);
                Click(editor, "cmdNew");
            }
            Click(editor, newNames.isEmpty() ? "cmdEsc" : "cmdOK");
        };
    }

    static QStringList ComboTexts(QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    QStringList Messages() const { return shell.messageTexts(); }

    QString path;
    std::deque<std::function<void(QDialog&)>> scripts;
    std::deque<QString> names;
};

} // namespace kvtest
