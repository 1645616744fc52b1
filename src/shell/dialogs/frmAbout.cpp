/*
 * The constructor builds the dialog's widgets, lays them out and then fills in their texts. Two
 * plain labels act as links through the form's event filter: a mouse move over one underlines it,
 * a move over the form itself clears both, and a left release inside one opens its target. The
 * filter and the form's mouseMoveEvent therefore depend on each other, and both need mouse
 * tracking switched on.
 */
#include "shell/dialogs/frmAbout.h"

#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DesktopActions.h"
#include "shell/services/MakerInfo.h"
#include "shell/services/UiHooks.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

namespace kv {
namespace {

QLabel* AddLabel(QWidget* form, const char* name, const QString& text = QString())
{
    auto* label = new QLabel(text, form);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    // Without tracking, Qt reports moves only while a button is held, and an underlined link would
    // stay so after the pointer moved back to the form.
    setMouseTracking(true);

    auto* image = AddLabel(this, "Image1");
    // An application with no window icon of its own gets the style's information icon, so the
    // picture's place is not left empty.
    const QIcon icon = QApplication::windowIcon().isNull()
                           ? style()->standardIcon(QStyle::SP_MessageBoxInformation)
                           : QApplication::windowIcon();
    image->setPixmap(icon.pixmap(48, 48));
    image->setAlignment(Qt::AlignTop);

    auto* labTitle = AddLabel(this, "labTitle");
    QFont titleFont = labTitle->font();
    titleFont.setBold(true);
    // The title keeps the form's font family and grows in proportion: a 10-point font gives a
    // 15-point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    labTitle->setFont(titleFont);
    auto* labVersion = AddLabel(this, "labVersion");
    auto* labDescription = AddLabel(this, "labDescription");
    labDescription->setWordWrap(true);
    auto* labDisclaimer = AddLabel(this, "labDisclaimer");
    labDisclaimer->setWordWrap(true);
    auto* labCopyright = AddLabel(this, "labCopyright");
    auto* labCompany = AddLabel(this, "labCompany", MakerName());
    auto* labSupport = AddLabel(this, "labSupport");
    auto* labEmail = AddLabel(this, "labEmail");
    auto* labFax = AddLabel(this, "labFax");
    auto* labURL = AddLabel(this, "labURL");
    auto* labFaxNumber = AddLabel(this, "labFaxNumber", MakerFaxNumber());
    MailtoVelmora_ = AddLabel(this, "MailtoVelmora", MakerSupportMail());
    URLvelmora_ = AddLabel(this, "URLvelmora", MakerWebPage());
    for (QLabel* link : {MailtoVelmora_, URLvelmora_}) {
        link->setMouseTracking(true);
        link->setCursor(Qt::PointingHandCursor);
        // The filter lets the form see the labels' mouse events before the labels do, which saves
        // a label class of its own for the links.
        link->installEventFilter(this);
    }

    auto* cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdSysInfo = new QPushButton(this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { cmdSysInfo_Click(); });

    auto* contact = new QGridLayout;
    contact->addWidget(labCopyright, 0, 0);
    contact->addWidget(labCompany, 0, 1, 1, 2);
    contact->addWidget(labSupport, 1, 0);
    contact->addWidget(labEmail, 1, 1);
    contact->addWidget(MailtoVelmora_, 1, 2);
    contact->addWidget(labFax, 2, 1);
    contact->addWidget(labFaxNumber, 2, 2);
    contact->addWidget(labURL, 3, 1);
    contact->addWidget(URLvelmora_, 3, 2);
    contact->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);

    auto* layout = new QGridLayout(this);
    layout->addWidget(image, 0, 0, 4, 1);
    layout->addWidget(labTitle, 0, 1);
    layout->addWidget(labVersion, 1, 1);
    layout->addWidget(labDescription, 2, 1);
    layout->addLayout(contact, 3, 1);
    layout->addWidget(labDisclaimer, 4, 0, 1, 2);
    layout->addLayout(buttons, 5, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    setMinimumWidth(480);

    // The general form texts go in first. The title, version, description and disclaimer are set
    // after them, so the values composed here are the ones that remain.
    ApplyFormTexts(this);
    const QString title = ProgramTitle();
    setWindowTitle(GetMessageText(258) + QLatin1Char(' ') + title);
    labTitle->setText(title);
    labVersion->setText(GetMessageText(259) + QLatin1Char(' ') +
                        QCoreApplication::applicationVersion());
    labDescription->setText(GetMessageText(256));
    labDisclaimer->setText(GetMessageText(257));
}

// With no ShowMessage hook installed the call does nothing.
void frmAbout::StartSysInfo()
{
    if (UiHooks().ShowMessage)
        UiHooks().ShowMessage(GetMessageText(204));
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && (link == MailtoVelmora_ || link == URLvelmora_)) {
        if (event->type() == QEvent::MouseMove) {
            // Kept from the form, whose own mouse move takes the underline away again.
            SetUnderlined(link, true);
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // After a press on the label Qt keeps sending it the mouse events until the release,
            // even from outside. The test of the rectangle lets the user drag off the link to call
            // the click off; other buttons fall through to the base class.
            if (mouse->button() == Qt::LeftButton &&
                link->rect().contains(mouse->position().toPoint())) {
                if (link == MailtoVelmora_)
                    MailtoVelmora_Click();
                else
                    URLvelmora_Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::mouseMoveEvent(QMouseEvent* event)
{
    SetUnderlined(MailtoVelmora_, false);
    SetUnderlined(URLvelmora_, false);
    QDialog::mouseMoveEvent(event);
}

void frmAbout::SetUnderlined(QLabel* label, bool underlined)
{
    QFont font = label->font();
    // Moves arrive in quick succession, and setting a font makes the label lay itself out and
    // repaint; an unchanged state ends here.
    if (font.underline() == underlined)
        return;
    font.setUnderline(underlined);
    label->setFont(font);
}

void frmAbout::cmdOK_Click()
{
    accept();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

// Unlike the web link, this one leaves the dialog open and its colour unchanged.
void frmAbout::MailtoVelmora_Click()
{
    SendMailTo(MakerSupportMail());
}

void frmAbout::URLvelmora_Click()
{
    // The link turns dark blue once it has been followed, and keeps that colour for as long as
    // this dialog object lives. The dialog closes before the page is asked for, so it does not
    // stand open over the browser.
    QPalette palette = URLvelmora_->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    URLvelmora_->setPalette(palette);
    close();
    OpenWebDocument(MakerWebPage());
}

} // namespace kv
