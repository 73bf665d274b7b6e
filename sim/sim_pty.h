#pragma once

#include <QString>

// The simulated adapter's pseudo-terminal. We keep a descriptor of the slave side open ourselves, so the master
// does not see a hang-up while the console has the port closed, and so the raw line settings stay put.
class SimPty {
 public:
  SimPty() = default;
  SimPty(const SimPty&) = delete;
  SimPty& operator=(const SimPty&) = delete;
  ~SimPty() { close(); }

  bool open(QString* error);
  // A symbolic link at `path` to the slave. Replaces an older link there, never a file or a device.
  bool makeLink(const QString& path, QString* error);
  // Closes both sides (the console's reader sees a hang-up) and removes the link if it still points at us.
  void close();

  bool isOpen() const { return _master >= 0; }
  int masterFd() const { return _master; }
  QString slavePath() const { return _slavePath; }
  QString linkPath() const { return _linkPath; }

 private:
  int _master = -1;
  int _slave = -1;
  QString _slavePath;
  QString _linkPath;
};
