/*
 * Builds the whole box in the constructor and leaves nothing to do afterwards: OK ends the dialog
 * through accept, and each widget and layout belongs to the box by Qt parentage, so it goes when
 * the box goes.
 */
#include "window/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/status_icons.h"

namespace tarnvik {

AboutBox::AboutBox(const QString& version, QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Tarnvik");
  setWindowIcon(MainIcon());
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setObjectName("aboutIcon");
  icon->setPixmap(MainIcon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);

  // An empty version gives the bare name without a trailing space; "1.2" would give "Tarnvik 1.2".
  auto* name = new QLabel(version.isEmpty() ? QString("Tarnvik") : QString("Tarnvik %1").arg(version), this);
  name->setObjectName("aboutName");
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* what = new QLabel("A sixteen-channel PSK31 transmitter for radio amateurs.", this);
  what->setObjectName("aboutWhat");

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("aboutOk");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(name);
  texts->addWidget(what);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(8);
  top->addLayout(texts);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // The box keeps the size its contents ask for, so a longer version widens it and the user cannot
  // resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tarnvik
