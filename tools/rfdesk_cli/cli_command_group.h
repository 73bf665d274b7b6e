#pragma once

// What every group of rfdesk-cli commands shares: where results and reasons go, whether results are JSON, and how
// a command learns that it should end.

#include <QObject>
#include <QString>
#include <QTextStream>

#include <functional>

class CliCommandGroup : public QObject {
 protected:
  // `interrupted` tells whether Ctrl-C (or a link error) asked the command to end.
  CliCommandGroup(QTextStream& out, QTextStream& err, bool json, std::function<bool()> interrupted,
                  QObject* parent = nullptr)
      : QObject(parent), _out(out), _err(err), _json(json), _interrupted(std::move(interrupted)) {}

  // Prints the reason after whatever results came before it; returns `code` for the caller to return.
  int _fail(int code, const QString& reason) {
    _out.flush();
    _err << "rfdesk-cli: " << reason << "\n";
    _err.flush();
    return code;
  }

  QTextStream& _out;
  QTextStream& _err;
  bool _json;
  std::function<bool()> _interrupted;
};
