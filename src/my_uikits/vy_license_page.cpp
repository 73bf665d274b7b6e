/*
 * Shows the packages named in a bundled JSON index beside the text of the selected one. The
 * constructor loads the entries through shippedEntries() and parseIndex(), fills the list in the
 * same order and selects the first row. A change of row reaches _showEntry, which uses the row as
 * an index into _entries and reads the licence files from the resource folder at that moment.
 */
#include "my_uikits/vy_license_page.h"

#include "my_uikits/circular_button.h"

#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
const QString kFolder = QStringLiteral(":/assets/licenses/");

// A file that cannot be opened gives an empty string, just like an empty file; _showEntry prints
// "(missing)" for both.
QString readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}
}  // namespace

QList<VyLicenseEntry> VyLicensePage::parseIndex(const QByteArray& json) {
  QList<VyLicenseEntry> out;
  // Broken JSON gives a null document, whose object is empty, so it ends in the same empty list as
  // an index without a packages array.
  const QJsonValue packages = QJsonDocument::fromJson(json).object().value(QStringLiteral("packages"));
  if (!packages.isArray()) return out;
  for (const QJsonValue& item : packages.toArray()) {
    const QJsonObject o = item.toObject();
    // Only the name is required: a missing notice becomes an empty string, and missing files an
    // empty list.
    if (!o.value(QStringLiteral("name")).isString()) continue;
    VyLicenseEntry e;
    e.name = o.value(QStringLiteral("name")).toString();
    e.notice = o.value(QStringLiteral("notice")).toString();
    for (const QJsonValue& f : o.value(QStringLiteral("files")).toArray()) {
      // Plain file names only: the index must not point outside the licence folder.
      const QString name = f.toString();
      if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"..") e.files.append(name);
    }
    out.append(e);
  }
  return out;
}

QList<VyLicenseEntry> VyLicensePage::shippedEntries() {
  QFile index(kFolder + QStringLiteral("licenses.json"));
  if (!index.open(QIODevice::ReadOnly)) return {};
  return parseIndex(index.readAll());
}

VyLicensePage::VyLicensePage(const QString& applicationName, const QString& versionText, QWidget* parent)
    : VyModalCard(parent, 12), _entries(shippedEntries()) {
  setObjectName(QStringLiteral("licensePage"));
  QSize size(760, 540);
  // The window's size less 40 px limits the card, with 420 x 300 as the floor: a 600 x 500 window
  // gives 560 x 460, a 400 x 300 one gives 420 x 300.
  if (QWidget* host = parent ? parent->window() : nullptr)
    size = size.boundedTo(host->size() - QSize(40, 40)).expandedTo(QSize(420, 300));
  setFixedSize(size);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 12, 12, 20);
  auto* header = new QHBoxLayout;
  // Both texts are escaped because the label reads rich text; a "<" in them would otherwise be
  // taken as markup.
  auto* title = new QLabel(QStringLiteral("<b style='font-size:20px'>%1</b><br>%2<br>Licenses")
                               .arg(applicationName.toHtmlEscaped(), versionText.toHtmlEscaped()),
                           this);
  title->setTextFormat(Qt::RichText);
  header->addWidget(title, 1);
  header->addWidget(new CircularButton([this] { reject(); }, this), 0, Qt::AlignTop);
  column->addLayout(header);

  auto* body = new QHBoxLayout;
  _list = new QListWidget(this);
  _list->setFixedWidth(250);
  _list->setWordWrap(true);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const VyLicenseEntry& e : _entries) _list->addItem(e.name);
  _text = new QPlainTextEdit(this);
  _text->setReadOnly(true);
  QFont mono(QStringLiteral("NotoMono"));
  mono.setPixelSize(12);
  _text->setFont(mono);
  body->addWidget(_list);
  body->addWidget(_text, 1);
  column->addLayout(body, 1);

  // Connected before setCurrentRow(0), which is what fills the text for the first entry.
  connect(_list, &QListWidget::currentRowChanged, this, &VyLicensePage::_showEntry);
  if (_entries.isEmpty())
    _text->setPlainText(QStringLiteral("The licence texts are missing from this installation."));
  else
    _list->setCurrentRow(0);
}

VyLicensePage* VyLicensePage::showLicensePage(QWidget* parent, const QString& applicationName,
                                              const QString& versionText) {
  auto* page = new VyLicensePage(applicationName, versionText, parent);
  // The returned pointer is good only until the page closes.
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->open();
  return page;
}

QString VyLicensePage::shownText() const { return _text->toPlainText(); }

void VyLicensePage::_showEntry(int row) {
  // The list reports row -1 when nothing is current.
  if (row < 0 || row >= _entries.size()) return;
  const VyLicenseEntry& e = _entries[row];
  QString text = e.name + QStringLiteral("\n\n") + e.notice;
  for (const QString& file : e.files) {
    const QString content = readText(kFolder + file);
    text += QStringLiteral("\n\n----- ") + file + QStringLiteral(" -----\n\n") +
            (content.isEmpty() ? QStringLiteral("(missing)") : content);
  }
  _text->setPlainText(text);
}
