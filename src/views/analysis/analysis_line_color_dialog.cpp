/*
 * Lets the user choose the line colour for one kind of channel and keeps the live effect apart
 * from the stored one. A colour change in the embedded QColorDialog goes straight to the provider
 * that selectionOf returns, and a copy is remembered. The OK button writes that copy to the
 * settings before it accepts the dialog.
 */
#include "views/analysis/analysis_line_color_dialog.h"

#include "my_uikits/orvik_button_factory.h"
#include "providers/global_provider.h"
#include "utils/vy_shared_preferences.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
Observable<quint32>& selectionOf(AnalysisLineColorDialog::Line line) {
  return line == AnalysisLineColorDialog::Line::free ? gPassChLineColorProvider() : gNoPassChLineColorProvider();
}
}  // namespace

AnalysisLineColorDialog::AnalysisLineColorDialog(Line line, const QColor& current, QWidget* parent)
    : VyModalCard(parent), _line(line) {
  setObjectName(QStringLiteral("lineColorDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 14, 18, 14);
  auto* title = new QLabel(QStringLiteral("Pick a Color"), this);
  QFont f = title->font();
  f.setPixelSize(18);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  column->addWidget(title);

  _picker = new QColorDialog(this);
  _picker->setObjectName(QStringLiteral("colorPicker"));
  // A QColorDialog is a window by default; this flag makes it an ordinary child that the column
  // can hold.
  _picker->setWindowFlags(Qt::Widget);
  _picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  // Opaque in the picker: the stored colour gets its fixed alpha.
  QColor opaque = current;
  opaque.setAlpha(255);
  // Set before the signal is connected, so the preset does not count as a pick.
  _picker->setCurrentColor(opaque);
  column->addWidget(_picker);
  connect(_picker, &QColorDialog::currentColorChanged, this, &AnalysisLineColorDialog::_changeAnalysisResultLineColor);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  _ok = OrvikButtonFactory::buildFilledButton(this, QStringLiteral("OK"), QSize(100, 34), {}, [this] {
    _saveAnalysisResultLineColor();
    accept();
  });
  _ok->setObjectName(QStringLiteral("colorOkButton"));
  buttons->addWidget(_ok);
  column->addLayout(buttons);
}

AnalysisLineColorDialog* AnalysisLineColorDialog::pick(QWidget* parent, Line line) {
  auto* dialog = new AnalysisLineColorDialog(line, QColor::fromRgba(selectionOf(line).value()), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open returns at once, so the caller receives the dialog while it is still showing.
  dialog->open();
  return dialog;
}

QString AnalysisLineColorDialog::settingsKey(Line line) {
  return line == Line::free ? QStringLiteral("FreeChColor") : QStringLiteral("InterferenceChColor");
}

void AnalysisLineColorDialog::_changeAnalysisResultLineColor(const QColor& color) {
  // The provider takes the colour as picked; only the remembered copy gets the stored alpha.
  selectionOf(_line).set(color.rgba());
  _remembered = color;
  _remembered.setAlpha(kStoredAlpha);
  _picked = true;
}

void AnalysisLineColorDialog::_saveAnalysisResultLineColor() {
  // OK without a pick leaves the setting untouched.
  if (!_picked) return;
  VySharedPreferences& prefs = VySharedPreferences::shared();
  // Alpha 200 sets the top bit of the 32-bit colour; widening to qint64 keeps the number positive.
  prefs.setInt(settingsKey(_line), qint64(_remembered.rgba()));
  prefs.flush();
}
