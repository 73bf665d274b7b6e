/*
 * Puts a dialog between a tile's request and the caller's callback, which is moved into the
 * handler that waits for the answer.
 */
#include "views/arrangement/tile_actions.h"

#include "my_uikits/orvik_input_dialog.h"
#include "my_uikits/vy_confirm_dialog.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace TileActions {

void rename(QWidget* tile, const QString& current, std::function<void(const QString& name)> apply) {
  OrvikInputDialog::show(tile, current, [apply = std::move(apply)](const std::optional<QString>& name) {
    // An empty optional applies nothing, while an empty string that comes back is still applied.
    if (name) apply(*name);
  });
}

void confirmDelete(QWidget* tile, std::function<void()> remove) {
  QCoro::connect(VyConfirmDialog::ask(tile, QStringLiteral("Delete Confirmation"),
                                      QStringLiteral("Do you really want to delete this item?"),
                                      {{QStringLiteral("Cancel")}, {QStringLiteral("Delete"), true}},
                                      QStringLiteral("deleteConfirmDialog")),
                 tile, [remove = std::move(remove)](std::optional<int> choice) {
                   // 1 is the place of Delete in the button list, counted from 0; an empty
                   // optional never equals it.
                   if (choice == 1) remove();
                 });
}

}  // namespace TileActions
