// A paste into a plain or rich text box of a clipboard that offers no format at all pastes
// nothing and leaves the box as it was (this Qt's boxes crash on it unguarded); a clipboard that
// offers text still pastes as before.
#include "shell/services/EmptyPaste.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

using namespace kv;

namespace {

struct TextBoxCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<QString(const QWidget&)> text;
    std::function<void(QWidget&, const QString&)> setText;
};

std::vector<TextBoxCase> TextBoxes()
{
    return {
        {"plain text box", [] { return std::make_unique<QPlainTextEdit>(); },
         [](const QWidget& w) { return static_cast<const QPlainTextEdit&>(w).toPlainText(); },
         [](QWidget& w, const QString& t) { static_cast<QPlainTextEdit&>(w).setPlainText(t); }},
        {"rich text box", [] { return std::make_unique<QTextEdit>(); },
         [](const QWidget& w) { return static_cast<const QTextEdit&>(w).toPlainText(); },
         [](QWidget& w, const QString& t) { static_cast<QTextEdit&>(w).setPlainText(t); }},
    };
}

void PutOnClipboard(QMimeData* data)
{
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

TEST(EmptyPaste, AClipboardWithoutAnyFormatPastesNothingAndTheBoxKeepsItsText)
{
    InstallEmptyPasteGuard();
    InstallEmptyPasteGuard(); // once is enough; a second call adds no second filter
    for (const TextBoxCase& box : TextBoxes()) {
        SCOPED_TRACE(box.name);
        std::unique_ptr<QWidget> widget = box.make();
        box.setText(*widget, QStringLiteral("Zahnärztin Weiß"));
        widget->show();
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get(), 5000));

        // Ctrl+V and Shift+Insert both paste from the clipboard.
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_V, Qt::ControlModifier},
                                             std::pair{Qt::Key_Insert, Qt::ShiftModifier}}) {
            PutOnClipboard(new QMimeData);
            ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty());
            QTest::keyClick(widget.get(), key, modifiers);
            EXPECT_EQ(box.text(*widget), QStringLiteral("Zahnärztin Weiß"));
        }

        // Text on the clipboard is pasted where the caret stands, as without the guard.
        auto* text = new QMimeData;
        text->setText(QStringLiteral(", Grüße"));
        PutOnClipboard(text);
        QTest::keyClick(widget.get(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(widget.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box.text(*widget), QStringLiteral("Zahnärztin Weiß, Grüße"));
    }
    QGuiApplication::clipboard()->clear();
}
