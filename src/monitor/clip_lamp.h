#pragma once

#include <QWidget>

namespace tarnvik {

// Red while the mix has clipped since the operator last looked; a click acknowledges it.
class ClipLamp : public QWidget {
  Q_OBJECT
 public:
  explicit ClipLamp(QWidget* parent = nullptr);

  bool Lit() const { return lit_; }
  void SetLit(bool lit);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool lit_ = false;
};

}  // namespace tarnvik
