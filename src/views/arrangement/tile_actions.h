#pragma once

// Rename and Delete as the rack and receiver tiles both offer them: the name dialog and the delete confirmation,
// answered only while the tile is still there.

#include <QString>

#include <functional>

class QWidget;

namespace TileActions {
// Asks for a new name starting from `current`; `apply` runs with it on OK, never after `tile` has gone.
void rename(QWidget* tile, const QString& current, std::function<void(const QString& name)> apply);
// Asks "Delete Confirmation"; `remove` runs when the operator chose Delete and `tile` is still there.
void confirmDelete(QWidget* tile, std::function<void()> remove);
}  // namespace TileActions
