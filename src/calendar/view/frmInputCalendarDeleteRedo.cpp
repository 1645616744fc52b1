#include "calendar/view/frmInputCalendarDeleteRedo.h"

#include "calendar/records/AppointmentDeletion.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

namespace kv {
namespace {

// Room for the line that names the occurrence, above the question, and the width of the lines
// (twips).
constexpr int kNameLine = 315;
constexpr int kPromptWidth = 4440;

} // namespace

QString OccurrenceName(const QString& subject, const QDate& day, const QFontMetrics& metrics,
                       int width)
{
    const QString date = QLocale().toString(day, QLocale::LongFormat);
    const QString name = subject.simplified();
    if (name.isEmpty())
        return date;
    const QString frame = QStringLiteral("\u201C%1\u201D on %2");
    const int room = width - metrics.horizontalAdvance(frame.arg(QString(), date));
    return frame.arg(metrics.elidedText(name, Qt::ElideRight, std::max(0, room)), date);
}

frmInputCalendarDeleteRedo::frmInputCalendarDeleteRedo(QWidget* parent, const QString& subject,
                                                       const QDate& day)
    : EditorFrame(parent), subject_(subject), day_(day)
{
    const bool named = day.isValid();
    setObjectName(QStringLiteral("frmInputCalendarDeleteRedo"));
    const auto place = [this](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(TwipsToPixelsX(left, this), TwipsToPixelsY(top, this),
                            TwipsToPixelsX(width, this), TwipsToPixelsY(height, this));
    };
    const int drop = named ? kNameLine : 0;
    lblAppointment_ = new QLabel(this);
    lblAppointment_->setObjectName(QStringLiteral("lblAppointment"));
    lblAppointment_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblAppointment_->setTextFormat(Qt::PlainText);
    place(lblAppointment_, 240, 150, kPromptWidth, kNameLine - 30);
    lblAppointment_->setVisible(named);
    lblPrompt_ = new QLabel(this);
    lblPrompt_->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(lblPrompt_, 240, 180 + drop, kPromptWidth, 810);
    struct Button {
        const char* name;
        int left;
        int scope;
    };
    const Button buttons[] = {{"cmdAll", 2475, DeleteScope::All},
                              {"cmdCancel", 3645, DeleteScope::Cancelled},
                              {"cmdFuture", 1290, DeleteScope::Future},
                              {"cmdCurrent", 120, DeleteScope::Current}};
    QWidget* previous = nullptr;
    for (const Button& b : buttons) { // in tab order
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(b.name));
        place(button, b.left, 1155 + drop, 1155, 375);
        const int scope = b.scope;
        // Cancel, like Esc and the close box, leaves the 0 of the load.
        if (scope == DeleteScope::Cancelled)
            connect(button, &QPushButton::clicked, this, [this] { reject(); });
        else
            connect(button, &QPushButton::clicked, this, [this, scope] { Answer(scope); });
        // Enter answers with the one choice that deletes nothing: a series cannot be brought
        // back once gone.
        if (scope == DeleteScope::Cancelled) {
            button->setDefault(true);
            button->setFocus();
        }
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    setFixedSize(TwipsToPixelsX(4920, this), TwipsToPixelsY(1635 + drop, this));

    guard_ = ProtectedEntry::Attach(this);
    ApplyFormTexts(this);
    ApplyFormFont(this);
    NameAppointment();
    DialogState().DialogResult = DeleteScope::Cancelled;
}

void frmInputCalendarDeleteRedo::NameAppointment()
{
    if (!day_.isValid())
        return;
    // The line widens the dialog as far as the name needs, up to half as wide again as the
    // design (a long day in Portuguese or German beside an ordinary subject), the buttons
    // centred beneath; only a longer name is cut short.
    const QFontMetrics metrics = lblAppointment_->fontMetrics();
    const int design = TwipsToPixelsX(kPromptWidth, this);
    const int whole = metrics.horizontalAdvance(OccurrenceName(subject_, day_, metrics, 1 << 20));
    const int width = std::clamp(whole + 2, design, design * 3 / 2);
    const int extra = width - lblAppointment_->width();
    if (extra != 0) {
        lblAppointment_->resize(width, lblAppointment_->height());
        for (QPushButton* button : findChildren<QPushButton*>())
            button->move(button->x() + extra / 2, button->y());
        setFixedSize(this->width() + extra, height());
    }
    lblAppointment_->setText(OccurrenceName(subject_, day_, metrics, width));
}

void frmInputCalendarDeleteRedo::showEvent(QShowEvent* event)
{
    // Named again in the font shown, before the dialog is placed at its size.
    NameAppointment();
    EditorFrame::showEvent(event);
}

int frmInputCalendarDeleteRedo::Ask(QWidget* parent, const QString& subject, const QDate& day)
{
    frmInputCalendarDeleteRedo dialog(parent, subject, day);
    ShowModalDialog(dialog);
    bool ok = false;
    const int scope = DialogState().DialogResult.toInt(&ok);
    return ok ? scope : DeleteScope::Cancelled;
}

void frmInputCalendarDeleteRedo::Answer(int scope)
{
    DialogState().DialogResult = scope;
    accept();
}

} // namespace kv
