#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// Small pieces shared by the rack document's encoder and decoder. The encoder writes the text itself because
// QJsonObject sorts its keys and the file keeps the document's own key order.
namespace RackJson {

// `text` as a JSON string literal, quotes and escapes included.
QByteArray quoted(const QString& text);

// A JSON number with no fractional part that fits an int; none for anything else.
std::optional<int> integer(const QJsonValue& value);

}  // namespace RackJson
