// Where a box asked inside a modal dialog opens: over that dialog, even while the dialog is
// disabled for its work, and even when the box sizes itself to a long text in its own show.
#include "shell/services/ScreenFit.h"

#include "shell/services/UiHooks.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

TEST(ScreenFit, ABoxAskedInsideADisabledModalDialogOpensCentredOverIt)
{
    InstallScreenFit();
    QWidget main;
    main.setGeometry(300, 200, 900, 600);
    main.show();
    QDialog owner(&main);
    owner.setGeometry(700, 400, 360, 240);
    const QString longText =
        QStringLiteral("A question of several lines, as the restore asks it:\n") +
        QStringLiteral("a line naming a path that is long enough to widen "
                       "the box /home/someone/Documents/Kelvane/mydata.kvn\n")
            .repeated(4);
    for (const QString& text : {QStringLiteral("short"), longText}) {
        QPoint boxCentre;
        QWidget* boxParent = nullptr;
        bool asked = false;
        QTimer::singleShot(0, &owner, [&] {
            // The work disables the dialog before it asks, as the restore does.
            owner.setEnabled(false);
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Kelvane"), text,
                            QMessageBox::Ok | QMessageBox::Cancel, DialogOwner());
            boxParent = box.parentWidget();
            QTimer::singleShot(0, &box, [&] {
                boxCentre = box.frameGeometry().center();
                asked = true;
                box.reject();
            });
            box.exec();
            owner.setEnabled(true);
            owner.reject();
        });
        owner.exec();
        ASSERT_TRUE(asked);
        EXPECT_EQ(boxParent, &owner);
        const QPoint ownerCentre = owner.frameGeometry().center();
        EXPECT_LE((boxCentre - ownerCentre).manhattanLength(), 40)
            << text.size() << ": box at " << boxCentre.x() << "," << boxCentre.y() << ", owner at "
            << ownerCentre.x() << "," << ownerCentre.y();
    }
}
