#pragma once

#include "my_uikits/vy_modal_card.h"

class QColorDialog;
class QPushButton;

// "Pick a Color" for the free or the interfered channel lines. Every pick recolours the lines at once; only "OK"
// stores the colour (with alpha 200) in the settings. Closing it any other way keeps the colour until the next start.
class AnalysisLineColorDialog : public VyModalCard {
  Q_OBJECT
 public:
  enum class Line { free, interference };
  static constexpr int kStoredAlpha = 200;

  AnalysisLineColorDialog(Line line, const QColor& current, QWidget* parent = nullptr);

  // Opens a dialog for `line` preset to its current colour; it deletes itself when closed.
  static AnalysisLineColorDialog* pick(QWidget* parent, Line line);

  QColorDialog* picker() const { return _picker; }
  QPushButton* okButton() const { return _ok; }
  static QString settingsKey(Line line);

 private:
  void _changeAnalysisResultLineColor(const QColor& color);
  void _saveAnalysisResultLineColor();

  Line _line;
  QColorDialog* _picker;
  QPushButton* _ok;
  bool _picked = false;
  QColor _remembered;
};
