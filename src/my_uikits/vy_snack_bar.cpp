/*
 * Puts a coloured message strip over the bottom of a window and lets it close itself. Both public
 * calls go through _show, which drops the message while the static flag is set, else builds the
 * bar and shows it. Two timers of the same duration then run apart: one clears the flag, the other
 * closes the bar. An event filter on the window calls _place again on each resize.
 */
#include "my_uikits/vy_snack_bar.h"

#include "my_uikits/circular_button.h"
#include "my_uikits/vy_theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

bool VySnackBar::_showing = false;

namespace {
constexpr int kMargin = 16;
const QColor kMessageColor = QColor::fromRgba(0xFF9E9E9Eu);
const QColor kWarningColor = QColor::fromRgba(0xFFFFC107u);
}  // namespace

VySnackBar* VySnackBar::showMessage(QWidget* context, const QString& text, int durationMs) {
  return _show(context, text, durationMs, Kind::message);
}

VySnackBar* VySnackBar::showWarning(QWidget* context, const QString& text, int durationMs) {
  return _show(context, text, durationMs, Kind::warning);
}

VySnackBar* VySnackBar::_show(QWidget* context, const QString& text, int durationMs, Kind kind) {
  if (_showing) return nullptr;
  QWidget* window = context ? context->window() : QApplication::activeWindow();
  if (!window) return nullptr;
  // Set only after a window is found, so a call without one does not block later messages.
  _showing = true;
  // The flag outlives the bar: closing the bar early does not let the next message in sooner.
  QTimer::singleShot(qMax(0, durationMs), qApp, [] { _showing = false; });
  auto* bar = new VySnackBar(window, text, kind, durationMs);
  bar->show();
  return bar;
}

VySnackBar::VySnackBar(QWidget* window, const QString& text, Kind kind, int durationMs) : QFrame(window), _kind(kind) {
  setObjectName(QStringLiteral("snackBar"));
  // Closing deletes the bar, so a pointer returned by _show is good only until then.
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, kind == Kind::warning ? kWarningColor : kMessageColor);
  setPalette(p);
  setFrameShape(QFrame::NoFrame);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 8, 10);
  _label = new QLabel(text, this);
  _label->setWordWrap(true);
  QFont f = _label->font();
  f.setPixelSize(22);
  f.setWeight(QFont::Bold);
  _label->setFont(f);
  QPalette lp = _label->palette();
  lp.setColor(QPalette::WindowText, VyTheme::surface());
  _label->setPalette(lp);
  row->addWidget(_label, 1);
  auto* close = new CircularButton([this] { this->close(); }, this);
  close->setObjectName(QStringLiteral("snackBarClose"));
  close->setIconColor(VyTheme::surface());
  row->addWidget(close, 0, Qt::AlignTop);

  window->installEventFilter(this);
  // Bound to the bar, so an early close that deletes it also cancels this timer.
  QTimer::singleShot(qMax(0, durationMs), this, &QWidget::close);
  _place();
  raise();
}

QString VySnackBar::text() const { return _label->text(); }

bool VySnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
  return QFrame::eventFilter(watched, event);
}

void VySnackBar::_place() {
  QWidget* window = parentWidget();
  const int maxWidth = qMax(100, window->width() - 2 * kMargin);
  // As wide as the text on one line (plus margins and the close button), wrapping only when the window is narrow.
  const int oneLine = QFontMetrics(_label->font()).horizontalAdvance(_label->text()) + 16 + 8 + 8 + 34 + 8;
  // The fixed parts add up to 74: a 500 px text asks for 574, a 100 px text gets the minimum 360,
  // and in a window 300 wide both are cut to 268.
  const int width = qMin(maxWidth, qMax(oneLine, 360));
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
}
