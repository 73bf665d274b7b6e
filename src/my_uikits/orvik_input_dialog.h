#pragma once

#include "my_uikits/vy_modal_card.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The "Rename" dialog for racks and receivers: one field of at most 20 characters. OK with an empty field, Cancel
// and a click outside all give no name.
class OrvikInputDialog : public VyModalCard {
  Q_OBJECT
 public:
  static constexpr int kMaxLength = 20;

  explicit OrvikInputDialog(const QString& initialText = {}, QWidget* parent = nullptr);

  // Opens the dialog over the parent's window; `onDone` gets the new name, or none. When the parent goes while the
  // dialog is open, the dialog goes with it and `onDone` is not called: nothing runs for a screen that is gone.
  static void show(QWidget* parent, const QString& initialText,
                   std::function<void(std::optional<QString>)> onDone = {});
  using VyModalCard::show;

  std::optional<QString> enteredName() const { return _result; }
  QLineEdit* field() const { return _field; }
  QPushButton* okButton() const { return _ok; }
  QPushButton* cancelButton() const { return _cancel; }

 private:
  static QCoro::Task<std::optional<QString>> _run(QWidget* parent, QString initialText);
  void _updateCounter();

  QLineEdit* _field;
  QLabel* _counter;
  QPushButton* _cancel;
  QPushButton* _ok;
  std::optional<QString> _result;
};
