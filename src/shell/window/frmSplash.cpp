/*
 * Builds the start screen once in the constructor and then fills it through Form_Load, which ends
 * in Form_Resize. Form_Load reads the edition title and the database path afresh at each call and
 * keeps no copy, so running it again brings the texts up to date. The frame has a fixed size
 * inside a window of any size, so a resize only moves it. Showing the window hands the focus to
 * txtCursor_, a box parked left of the window's edge.
 */
#include "shell/window/frmSplash.h"

#include "shell/services/ApplyFormTexts.h"
#include "shell/services/MakerInfo.h"
#include "shell/services/ShellIcons.h"
#include "shell/services/Twips.h"
#include "shell/window/Start.h"
#include "storage/ProgramVersion.h"
#include "storage/Session.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr int kFrameWidth = 440;
constexpr int kFrameHeight = 290;

QLabel* AddLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* AddBox(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    // Read-only rather than disabled, so that the text can still be selected and copied.
    box->setReadOnly(true);
    return box;
}

QPixmap Banner(const QFont& base)
{
    const qreal ratio = 2;
    QPixmap pixmap(QSize(360, 72) * ratio);
    // Must be set before the painter starts: the 720 x 144 pixel image is then drawn in
    // coordinates of 360 x 72, and stays sharp on a screen with doubled pixels.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(4, 4, 64, 64), ProgramIcon().pixmap(QSize(64, 64) * ratio));
    QFont title = base;
    title.setPixelSize(40);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(40, 60, 110));
    // The text starts 16 to the right of the icon (4 + 64 + 16 = 84) and may run to the right edge
    // (84 + 276 = 360).
    painter.drawText(QRect(84, 0, 276, 72), Qt::AlignVCenter | Qt::AlignLeft, ProgramTitle());
    return pixmap;
}

// The file name and the folder of a database path, split at its last folder separator.
std::pair<QString, QString> SplitDbPath(const QString& path)
{
    // The separator itself goes to neither part: in "C:/data/my.db" it is found at 7, which gives
    // "my.db" and "C:/data".
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    // A Windows path may mix both separators, so the later one counts; on other systems a
    // backslash is an ordinary character of a file name.
    cut = std::max(cut, path.lastIndexOf(QLatin1Char('\\')));
#endif
    if (cut < 0)
        return {path, QString()};
    return {path.mid(cut + 1), path.left(cut)};
}

} // namespace

frmSplash::frmSplash(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAutoFillBackground(true);

    splashFrame_ = new QFrame(this);
    splashFrame_->setObjectName(QStringLiteral("splashFrame"));
    splashFrame_->setFrameShape(QFrame::StyledPanel);
    splashFrame_->setFrameShadow(QFrame::Raised);
    splashFrame_->setAutoFillBackground(true);
    QPalette framePalette = splashFrame_->palette();
    // The automatic fill paints with the Window role, so that role has to carry the Base colour
    // for the frame to stand out from the window.
    framePalette.setColor(QPalette::Window, framePalette.color(QPalette::Base));
    splashFrame_->setPalette(framePalette);
    splashFrame_->setFixedSize(kFrameWidth, kFrameHeight);

    auto* image1 = AddLabel(splashFrame_, "Image1");
    image1->setPixmap(Banner(font()));
    picLiteVersion_ = AddLabel(splashFrame_, "picLiteVersion");
    labLiteVersion_ = AddLabel(splashFrame_, "labLiteVersion");
    QFont editionFont = labLiteVersion_->font();
    editionFont.setBold(true);
    editionFont.setPointSizeF(editionFont.pointSizeF() * 1.25);
    labLiteVersion_->setFont(editionFont);
    lblVersion_ = AddLabel(splashFrame_, "lblVersion");
    lblCopyright_ = AddLabel(splashFrame_, "lblCopyright");
    auto* label1 = AddLabel(splashFrame_, "Label1");
    auto* label3 = AddLabel(splashFrame_, "Label3");
    txtDbName_ = AddBox(splashFrame_, "txtDbName");
    txtDbPath_ = AddBox(splashFrame_, "txtDbPath");

    // Holds the focus outside the visible area, so that no caret shows in the boxes above.
    txtCursor_ = new QLineEdit(this);
    // A child of the window and not of the frame, and in no layout: Form_Resize alone places it.
    txtCursor_->setObjectName(QStringLiteral("txtCursor"));
    txtCursor_->setFixedSize(8, 8);

    auto* edition = new QHBoxLayout;
    edition->addWidget(picLiteVersion_);
    edition->addWidget(labLiteVersion_, 1);

    auto* database = new QGridLayout;
    database->addWidget(label1, 0, 0);
    database->addWidget(txtDbName_, 0, 1);
    database->addWidget(label3, 1, 0);
    database->addWidget(txtDbPath_, 1, 1);
    database->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(splashFrame_);
    layout->setContentsMargins(24, 16, 24, 20);
    layout->addWidget(image1, 0, Qt::AlignHCenter);
    layout->addLayout(edition);
    layout->addWidget(lblVersion_);
    layout->addWidget(lblCopyright_);
    layout->addStretch(1);
    layout->addLayout(database);

    // Has to come last, since it writes to the labels and boxes and moves the frame made above.
    Form_Load();
}

void frmSplash::Form_Load()
{
    // Runs before the texts below, so that those prevail on a widget that both write to.
    ApplyFormTexts(this);
    const QString& editionTitle = StartState().EditionTitle;
    if (!editionTitle.isEmpty()) {
        labLiteVersion_->setText(editionTitle + QLatin1Char(' '));
        picLiteVersion_->setPixmap(ProgramIcon().pixmap(24, 24));
        picLiteVersion_->setVisible(true);
    } else {
        // The empty case undoes what an earlier call may have set, since Form_Load can run
        // repeatedly on the same widgets.
        labLiteVersion_->clear();
        picLiteVersion_->setVisible(false);
    }
    // The arg calls bind to the literal alone, before the "+", so a percent sign in the message
    // text is never taken for a placeholder.
    lblVersion_->setText(GetMessageText(259) + QStringLiteral(" %1.%2.%3")
                                                   .arg(kProgramVersionMajor)
                                                   .arg(kProgramVersionMinor)
                                                   .arg(kProgramVersionRevision));
    lblCopyright_->setText(MakerCopyright());
    const QString& dbPath = Session().DbPath;
    if (dbPath.isEmpty()) {
        txtDbName_->setText(QStringLiteral("No database open"));
        txtDbPath_->clear();
    } else {
        const auto [name, folder] = SplitDbPath(dbPath);
        txtDbName_->setText(name);
        txtDbPath_->setText(folder);
    }
    Form_Resize();
}

// Does not consult DbPath, which may still name the closed file; Form_Load would then show that
// name again.
void frmSplash::ShowNoDatabase()
{
    txtDbName_->setText(QStringLiteral("   No database open"));
    txtDbPath_->clear();
}

void frmSplash::Form_Resize()
{
    // A window 1000 wide puts the frame at (1000 - 440) / 2 = 280; one narrower than the frame
    // gives a negative position, which cuts both sides alike.
    splashFrame_->move((width() - splashFrame_->width()) / 2,
                       (height() - splashFrame_->height()) / 2);
    // At 96 dots per inch a pixel is 15 twips, so the box starts at -20 and, being 8 wide, ends
    // before the visible area.
    txtCursor_->move(TwipsToPixelsX(-300, this), 0);
}

void frmSplash::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeated at every showing, because a click into one of the boxes takes the focus away.
    txtCursor_->setFocus();
}

} // namespace kv
