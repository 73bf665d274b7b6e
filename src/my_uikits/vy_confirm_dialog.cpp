/*
 * Builds a question card from a list of choices and lets a coroutine wait for the answer. A click
 * stores the button's index in _chosen and accepts the dialog; the finished handler copies that
 * index into a result shared with the coroutine and fires the relay, which resumes it. Closing the
 * dialog without a button leaves _chosen empty, so the coroutine returns no value.
 */
#include "my_uikits/vy_confirm_dialog.h"

#include "my_uikits/vy_signal_relay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

VyConfirmDialog::VyConfirmDialog(const QString& title, const QString& text, const QList<Choice>& choices,
                                 QWidget* parent)
    : VyModalCard(parent, 16) {
  setMinimumWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 16);
  column->setSpacing(14);

  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  QFont hf = heading->font();
  hf.setPixelSize(22);
  heading->setFont(hf);
  column->addWidget(heading);

  auto* body = new QLabel(text, this);
  body->setObjectName(QStringLiteral("dialogText"));
  body->setWordWrap(true);
  QFont bf = body->font();
  bf.setPixelSize(16);
  body->setFont(bf);
  column->addWidget(body);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (int i = 0; i < choices.size(); ++i) {
    auto* button = new QPushButton(choices[i].text, this);
    // The name comes from the caption: "Save As" gives dialogButton_saveas.
    button->setObjectName(QStringLiteral("dialogButton_") + choices[i].text.toLower().remove(u' '));
    if (choices[i].destructive)
      button->setStyleSheet(QStringLiteral("QPushButton { background: #D32F2F; color: white; border: none;"
                                           " border-radius: 6px; padding: 6px 16px; }"));
    // i is captured by value and is the position in choices; _chosen must be set before accept(),
    // because the finished handler reads it.
    connect(button, &QPushButton::clicked, this, [this, i] {
      _chosen = i;
      accept();
    });
    row->addWidget(button);
    _buttons << button;
  }
  column->addLayout(row);
}

QCoro::Task<std::optional<int>> VyConfirmDialog::ask(QWidget* parent, QString title, QString text,
                                                    QList<Choice> choices, QString objectName) {
  // Delete-on-close can destroy the dialog while the handler still refers to it; the QPointer then
  // turns null.
  QPointer<VyConfirmDialog> dialog = new VyConfirmDialog(title, text, choices, parent);
  if (!objectName.isEmpty()) dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto result = std::make_shared<std::optional<int>>();
  VySignalRelay relay;
  // The dialog may go with its parent before it finishes; the relay's wait ends either way.
  QObject::connect(dialog, &QDialog::finished, &relay, [dialog, result, &relay] {
    if (dialog) *result = dialog->chosen();
    relay.fire();
  });
  QObject::connect(dialog, &QObject::destroyed, &relay, &VySignalRelay::fire);
  // open() does not block, so both handlers are connected before it.
  dialog->open();
  co_await qCoro(&relay, &VySignalRelay::fired);
  co_return *result;
}
