/*
 * Builds the card from top to bottom: close button, logo beside right-aligned texts, then a line
 * whose text can change. The event filter on that line drives the change: Enter starts a
 * single-shot timer, its timeout calls _setShowsCredit(true), and Leave stops the timer and puts
 * the legal text back. Everything runs through Qt events on the UI thread, so the timer and the
 * flag need no lock.
 */
#include "views/about_dialog.h"

#include "my_uikits/circular_button.h"
#include "my_uikits/vy_license_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kProductName = QStringLiteral("Rfdesk");

// The logo on its black rounded box.
class LogoBox : public QWidget {
 public:
  // The image is loaded once here, not at each paint. If it cannot be loaded the pixmap is null,
  // and paintEvent() then draws the black box alone.
  explicit LogoBox(QWidget* parent) : QWidget(parent), _logo(QStringLiteral(":/assets/images/appbar_orvik_logo.png")) {
    setFixedSize(80, 80);
    setObjectName(QStringLiteral("aboutLogo"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    if (_logo.isNull()) return;
    // The largest size within 64 by 64 that keeps the proportions, centred on the box's midpoint
    // (40, 40). A 128 by 64 image becomes 64 by 32 and is drawn from (8, 24).
    const QSizeF fit = QSizeF(_logo.size()).scaled(QSizeF(64, 64), Qt::KeepAspectRatio);
    p.drawPixmap(QRectF(QPointF(40 - fit.width() / 2, 40 - fit.height() / 2), fit), _logo, QRectF(_logo.rect()));
  }

 private:
  QPixmap _logo;
};
}  // namespace

OrvikAboutDialog::OrvikAboutDialog(const QString& versionText, QWidget* parent, std::chrono::milliseconds creditDelay)
    : VyModalCard(parent, 16), _versionText(versionText) {
  setObjectName(QStringLiteral("aboutDialog"));
  setMaximumSize(390, 210);
  setMinimumWidth(360);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 8, 18);
  column->setSpacing(0);

  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(new CircularButton([this] { reject(); }, this));
  column->addLayout(closeRow);

  auto* row = new QHBoxLayout;
  row->setSpacing(18);
  row->addStretch(1);
  row->addWidget(new LogoBox(this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new QLabel(kProductName, this);
  QFont nf = name->font();
  nf.setPixelSize(22);
  nf.setBold(true);
  name->setFont(nf);
  auto* version = new QLabel(versionText, this);
  version->setObjectName(QStringLiteral("versionText"));
  QFont vf = version->font();
  vf.setPixelSize(12);
  vf.setWeight(QFont::Light);
  version->setFont(vf);
  _licenses = new QPushButton(QStringLiteral("VIEW OPEN SOURCE LICENSES"), this);
  _licenses->setFlat(true);
  _licenses->setCursor(Qt::PointingHandCursor);
  _licenses->setStyleSheet(
      QStringLiteral("QPushButton { font-size: 8px; color: palette(link); border: none;"
                     " padding: 4px 0; text-align: right; }"
                     "QPushButton:hover { text-decoration: underline; }"));
  for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(version), static_cast<QWidget*>(_licenses)})
    texts->addWidget(w, 0, Qt::AlignRight);
  row->addLayout(texts);
  row->addStretch(1);
  column->addLayout(row);
  column->addSpacing(20);

  _bottomLine = new QLabel(legalNotice(), this);
  _bottomLine->setObjectName(QStringLiteral("bottomLine"));
  _bottomLine->setAlignment(Qt::AlignCenter);
  QFont bf = _bottomLine->font();
  bf.setPixelSize(12);
  _bottomLine->setFont(bf);
  _bottomLine->setAttribute(Qt::WA_Hover);
  // Sends the label's events through eventFilter(), so noticing the pointer needs no QLabel
  // subclass.
  _bottomLine->installEventFilter(this);
  column->addWidget(_bottomLine);

  // One timeout per stay is enough, as the credit then remains until Leave.
  _creditTimer.setSingleShot(true);
  _creditTimer.setInterval(creditDelay);
  connect(&_creditTimer, &QTimer::timeout, this, [this] { _setShowsCredit(true); });
  // Uses the stored copy of the version text, since the constructor's argument may be gone by the
  // time of the click.
  connect(_licenses, &QPushButton::clicked, this,
          [this] { VyLicensePage::showLicensePage(this, kProductName, _versionText); });
}

// WA_DeleteOnClose requires the heap allocation made here. Callers must not use the returned
// pointer once the dialog has closed.
OrvikAboutDialog* OrvikAboutDialog::show(QWidget* parent, const QString& versionText) {
  auto* dialog = new OrvikAboutDialog(versionText, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

QString OrvikAboutDialog::legalNotice() {
  return QStringLiteral("Copyright \u00A9 ORVIK Corporation. All rights reserved.");
}

QString OrvikAboutDialog::creditLine() {
  return QStringLiteral("Rfdesk is made by the ORVIK desktop team \u2014 rfdesk@orvik.example");
}

// Consumes nothing itself: whatever the event, the base class decides whether the label still
// receives it.
bool OrvikAboutDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _bottomLine) {
    if (event->type() == QEvent::Enter) _startTimer();
    if (event->type() == QEvent::Leave) _stopTimer();
  }
  return VyModalCard::eventFilter(watched, event);
}

// Each entry waits the full delay again: with the default 20 s, leaving after 15 s and coming back
// does not carry the 15 s over.
void OrvikAboutDialog::_startTimer() {
  _creditTimer.stop();
  _creditTimer.start();
}

// Stopping the timer first means a stay shorter than the delay never brings up the credit.
void OrvikAboutDialog::_stopTimer() {
  _creditTimer.stop();
  _setShowsCredit(false);
}

void OrvikAboutDialog::_setShowsCredit(bool credit) {
  // Leaving before the timeout asks for the legal line while it is already shown; the label is
  // then left alone.
  if (credit == _showsCredit) return;
  _showsCredit = credit;
  _bottomLine->setText(credit ? creditLine() : legalNotice());
}
