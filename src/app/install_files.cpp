// Writes the files an installation carries besides the program, into the directory
// given: the manual page tarnvik.1 and the icon at the sizes of the hicolor theme.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "app/man_page.h"
#include "window/status_icons.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnvik-install-files DIR\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QFile page(dir + "/tarnvik.1");
  if (!QDir().mkpath(dir) || !page.open(QIODevice::WriteOnly)) return 1;
  page.write(QByteArray::fromStdString(tarnvik::ManPage(TARNVIK_VERSION)));
  page.close();
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString apps = QString("%1/icons/hicolor/%2x%2/apps").arg(dir).arg(size);
    if (!QDir().mkpath(apps) || !tarnvik::MainIconPixmap(size).save(apps + "/tarnvik.png")) return 1;
  }
  return 0;
}
