#pragma once

#include <QDialog>
#include <QString>

namespace tarnvik {

// "About Tarnvik": the main icon, the program's name and version, and OK. Modal.
class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(const QString& version, QWidget* parent = nullptr);
};

}  // namespace tarnvik
