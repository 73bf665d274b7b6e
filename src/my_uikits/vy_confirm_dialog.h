#pragma once

#include "my_uikits/vy_modal_card.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QPushButton;

// A question with a few answers ("Delete Confirmation": Cancel / Delete; "Unsaved Changes": Save / No). A click
// outside the card dismisses it without an answer.
class VyConfirmDialog : public VyModalCard {
  Q_OBJECT
 public:
  struct Choice {
    QString text;
    bool destructive = false;  // drawn red
  };

  VyConfirmDialog(const QString& title, const QString& text, const QList<Choice>& choices, QWidget* parent = nullptr);

  // Opens the dialog over the parent's window; yields the index of the chosen answer, or none when it was
  // dismissed (or the parent went away meanwhile).
  static QCoro::Task<std::optional<int>> ask(QWidget* parent, QString title, QString text, QList<Choice> choices,
                                             QString objectName = {});
  using VyModalCard::show;

  std::optional<int> chosen() const { return _chosen; }
  QList<QPushButton*> buttons() const { return _buttons; }

 private:
  std::optional<int> _chosen;
  QList<QPushButton*> _buttons;
};
