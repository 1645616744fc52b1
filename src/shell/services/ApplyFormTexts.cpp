#include "shell/services/ApplyFormTexts.h"

#include "texts/FormTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QQueue>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace kv {

namespace {

std::span<const FormTextRow> BlockOf(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return FormTextBlock(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// ---- The one place where a row's property meets Qt ----

void SetWindowProperty(QWidget* form, FormTextProperty property, const QString& text)
{
    if (property == FormTextProperty::Caption)
        form->setWindowTitle(text);
    else
        form->setToolTip(text);
}

void SetActionProperty(QAction* action, FormTextProperty property, const QString& text)
{
    if (property == FormTextProperty::ToolTipText) {
        action->setToolTip(text);
        return;
    }
    // A separator keeps no text: some styles would draw it as a heading in the menu.
    if (text == QLatin1String("-")) {
        action->setText(QString());
        action->setSeparator(true);
        return;
    }
    action->setText(text);
}

void SetControlProperty(QObject* control, FormTextProperty property, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(control)) {
        SetActionProperty(action, property, text);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(control);
    if (!widget)
        return;
    if (property == FormTextProperty::ToolTipText) {
        widget->setToolTip(text);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* frame = qobject_cast<QGroupBox*>(widget))
        frame->setTitle(text);
    else if (auto* menu = qobject_cast<QMenu*>(widget))
        menu->setTitle(text);
}

void SetTabProperty(QTabBar* tabs, int tab, FormTextProperty property, const QString& text)
{
    if (tab < 0 || tab >= tabs->count())
        return;
    if (property == FormTextProperty::Caption)
        tabs->setTabText(tab, text);
    else
        tabs->setTabToolTip(tab, text);
}

// item is 1-based: a tab of a tab strip or a button (separators included) of a toolbar.
void SetItemProperty(QObject* control, int item, FormTextProperty property, const QString& text)
{
    const int position = item - 1;
    if (auto* tabWidget = qobject_cast<QTabWidget*>(control)) {
        SetTabProperty(tabWidget->tabBar(), position, property, text);
        return;
    }
    if (auto* tabBar = qobject_cast<QTabBar*>(control)) {
        SetTabProperty(tabBar, position, property, text);
        return;
    }
    auto* toolbar = qobject_cast<QWidget*>(control);
    if (!toolbar)
        return;
    const QList<QAction*> buttons = toolbar->actions();
    if (position < 0 || position >= buttons.size())
        return;
    QAction* button = buttons.at(position);
    SetActionProperty(button, property, text);
    // A tool button shows the icon text, which Qt would otherwise derive from the text with its
    // blanks trimmed and its "&" removed.
    if (property == FormTextProperty::Caption && !button->isSeparator())
        button->setIconText(text);
}

// ---- Finding the controls ----

// The form's descendants by objectName; the shallowest of a name wins. A nested window of the
// table keeps its own controls to itself.
QHash<QString, QObject*> NamedControls(QWidget* form)
{
    QHash<QString, QObject*> named;
    QQueue<QObject*> pending;
    for (QObject* child : form->children())
        pending.enqueue(child);
    while (!pending.isEmpty()) {
        QObject* object = pending.dequeue();
        const QString name = object->objectName();
        if (!name.isEmpty()) {
            if (object->isWidgetType() && !BlockOf(name).empty())
                continue;
            if (!named.contains(name))
                named.insert(name, object);
        }
        for (QObject* child : object->children())
            pending.enqueue(child);
    }
    return named;
}

// Qt breaks lines at "\n"; a CR left in would be drawn as a blank at the end of each line.
QString DisplayText(std::string_view text)
{
    return ToQString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

void ApplyFormTexts(QWidget* form)
{
    if (!form)
        return;
    const std::span<const FormTextRow> rows = BlockOf(form->objectName());
    if (rows.empty())
        return;
    const QHash<QString, QObject*> controls = NamedControls(form);
    for (const FormTextRow& row : rows) {
        const QString text = DisplayText(row.text);
        if (row.control.empty()) {
            SetWindowProperty(form, row.property, text);
            continue;
        }
        QString name = ToQString(row.control);
        if (row.index != kNoIndex)
            name += QLatin1Char('_') + QString::number(row.index);
        QObject* control = controls.value(name);
        if (!control)
            continue;
        if (row.item != kNoIndex)
            SetItemProperty(control, row.item, row.property, text);
        else
            SetControlProperty(control, row.property, text);
    }
}

} // namespace kv
