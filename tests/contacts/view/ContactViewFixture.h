#pragma once
// The contact editor and the date picker on a real keyed database: dialogs shown modally from
// the code under test are handed to scripts that drive them by control names, message boxes of
// the storage core's shell are answered by a scripted shell, and the shell's own OK boxes and
// prompts are recorded.
#include "contacts/records/ContactRecord.h"
#include "contacts/view/frmEditAddress.h"
#include "contacts/view/frmPopUpCalendar.h"
#include "shell/services/AddressText.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/UiHooks.h"
#include "storage/Categories.h"
#include "storage/KeyedDatabaseFixture.h"
#include "support/NamedControls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <deque>
#include <functional>

namespace kvtest {

inline QLineEdit* Box(QObject& parent, const char* name)
{
    return Child<QLineEdit>(parent, name);
}

// Chooses an entry of a drop-down as the user does: the selection, then the activation.
inline void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The entry of a drop-down whose item data is the value.
inline int EntryOf(const QComboBox* combo, int data)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == data)
            return i;
    }
    return -1;
}

// Focus leaving a widget by the Tab key.
inline void LeaveBox(QWidget* widget)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(widget, &out);
}

class ContactViewTest : public KeyedDatabaseTest {
protected:
    ContactViewTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        kv::DialogState() = kv::DialogStateValues();
        path = NewFile();
        OpenCurrentDatabase();
        kv::Session().ShowPrivate = true;
        EXPECT_EQ(kv::SaveCategory(QStringLiteral("Family;3;Friends;5;Work;7"),
                                   kv::ContactSectionCode, 0),
                  0);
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
        kv::UiHooks().ShowMessage = [this](const QString& text) { okMessages << text; };
        kv::UiHooks().InputBox = [this](const QString&, const QString&, const QString&) {
            return inputAnswer;
        };
    }
    ~ContactViewTest() override
    {
        kv::MainWindowSlots() = kv::MainWindowSlotTable();
        kv::UiHooks() = kv::DefaultUiHooks();
        kv::DialogState() = kv::DialogStateValues();
        QLocale::setDefault(QLocale::c());
    }

    // A contact stored through the real save path.
    std::int32_t Store(kv::Contact& contact)
    {
        EXPECT_EQ(kv::SaveContact(kv::Session().CurrentDatabase, contact, &kv::CheckEmailPattern),
                  0);
        return contact.Key;
    }
    kv::Contact Stored(std::int32_t key)
    {
        kv::Contact contact;
        EXPECT_EQ(kv::LoadContact(kv::Session().CurrentDatabase, key, contact),
                  kv::ContactLoadResult::Loaded);
        return contact;
    }

    // An editor filled with a contact (a new one without).
    std::unique_ptr<kv::frmEditAddress> Editor(std::optional<kv::Contact> contact = std::nullopt,
                                               int filter = -1)
    {
        kv::ContactEditorInput input;
        input.Existing = std::move(contact);
        input.FilterCategory = filter;
        input.CategoriesEdited = [this] { ++categoriesEdited; };
        input.PickerToday = [this] { return today; };
        return std::make_unique<kv::frmEditAddress>(std::move(input));
    }

    QStringList Messages() const { return shell.messageTexts(); }

    QString path;
    QDate today{2024, 5, 15};
    std::deque<std::function<void(QDialog&)>> scripts;
    QStringList okMessages; // the shell's own OK boxes (the date message)
    std::optional<QString> inputAnswer;
    int categoriesEdited = 0;
};

} // namespace kvtest
