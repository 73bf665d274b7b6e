/*
 * Asks for a new name on a modal card and passes the answer to a callback. show() starts the
 * coroutine _run, which opens the dialog and sleeps until a relay fires, on finish or on
 * destruction. The OK handler stores the name in the dialog, and the finished handler copies it
 * into a shared result that outlives the dialog. That copy has to come before the relay fires,
 * since the coroutine returns the shared result when it wakes.
 */
#include "my_uikits/orvik_input_dialog.h"

#include "my_uikits/vy_signal_relay.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <memory>

OrvikInputDialog::OrvikInputDialog(const QString& initialText, QWidget* parent) : VyModalCard(parent, 16) {
  setObjectName(QStringLiteral("renameDialog"));
  setMinimumWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 16);
  column->setSpacing(12);

  auto* title = new QLabel(QStringLiteral("Rename"), this);
  QFont tf = title->font();
  tf.setPixelSize(22);
  title->setFont(tf);
  column->addWidget(title);

  _field = new QLineEdit(this);
  _field->setMaxLength(kMaxLength);
  _field->setPlaceholderText(QStringLiteral("Please enter a new name for the item."));
  // A longer name is cut at once: one of 25 characters opens as its first 20.
  _field->setText(initialText.left(kMaxLength));
  QFont ff = _field->font();
  ff.setPixelSize(16);
  _field->setFont(ff);
  _field->setMinimumHeight(36);
  column->addWidget(_field);

  _counter = new QLabel(this);
  _counter->setObjectName(QStringLiteral("counter"));
  _counter->setAlignment(Qt::AlignRight);
  column->addWidget(_counter);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  _cancel = new QPushButton(QStringLiteral("Cancel"), this);
  _ok = new QPushButton(QStringLiteral("OK"), this);
  // As the default button, OK also answers the Enter key in the field.
  _ok->setDefault(true);
  buttons->addWidget(_cancel);
  buttons->addWidget(_ok);
  column->addLayout(buttons);

  connect(_field, &QLineEdit::textChanged, this, &OrvikInputDialog::_updateCounter);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_ok, &QPushButton::clicked, this, [this] {
    // _result stays unset here, so a caller never receives an empty string as a name. Spaces are
    // not trimmed and count as text.
    if (_field->text().isEmpty()) {
      reject();
      return;
    }
    // Must come before accept(), which emits finished() at once; the handler in _run reads the
    // name at that moment.
    _result = _field->text();
    accept();
  });
  // The text was set before textChanged was connected, so the first count has to be written by
  // hand.
  _updateCounter();
  _field->setFocus();
}

void OrvikInputDialog::_updateCounter() {
  _counter->setText(QStringLiteral("%1/%2").arg(_field->text().size()).arg(kMaxLength));
}

void OrvikInputDialog::show(QWidget* parent, const QString& initialText,
                            std::function<void(std::optional<QString>)> onDone) {
  // The callback is bound to the life of this object. Without a parent the application stands in,
  // so the callback can still run.
  QObject* context = parent ? static_cast<QObject*>(parent) : QCoreApplication::instance();
  QCoro::connect(_run(parent, initialText), context, [onDone = std::move(onDone)](std::optional<QString> name) {
    if (onDone) onDone(std::move(name));
  });
}

QCoro::Task<std::optional<QString>> OrvikInputDialog::_run(QWidget* parent, QString initialText) {
  QPointer<OrvikInputDialog> dialog = new OrvikInputDialog(initialText, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Held by pointer because the dialog deletes itself on closing, while the value is needed after
  // that.
  auto result = std::make_shared<std::optional<QString>>();
  // Lives in the coroutine's frame and is the receiver of both connections, so they end with it
  // and a late destroyed() reaches nothing.
  VySignalRelay relay;
  // The dialog may be deleted with its parent before it finishes; the relay's wait ends either way.
  QObject::connect(dialog, &QDialog::finished, &relay, [dialog, result, &relay] {
    if (dialog) *result = dialog->enteredName();
    relay.fire();
  });
  // A dialog deleted while open does not get to set a name: the result stays empty and the wait
  // still ends.
  QObject::connect(dialog, &QObject::destroyed, &relay, &VySignalRelay::fire);
  // open() returns at once, unlike exec(); the wait below is what holds the coroutine until the
  // dialog ends.
  dialog->open();
  dialog->_field->setFocus();
  co_await qCoro(&relay, &VySignalRelay::fired);
  co_return *result;
}
