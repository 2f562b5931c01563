// PASSWORD.ini and BADHOST.ini as anything a station directory may hold. The input is
// both files; its first line is the code typed.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "signal/codes.h"
#include "remote/access_files.h"
#include "remote/telnet_codes.h"

namespace {

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both files are read from the station's directory: one private one for the whole run.
  static QTemporaryDir dir;
  static const tarnvik::StationFiles files(dir.path());

  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Write(files.Path(tarnvik::kPasswordFile), input);
  Write(files.Path(tarnvik::kBadHostFile), input);

  QByteArray code = input.left(input.indexOf('\n') < 0 ? input.size() : input.indexOf('\n'));
  if (code.endsWith('\r')) code.chop(1);
  // One past the last channel as well: that one must be refused, not read.
  for (int channel = 0; channel <= tarnvik::kChannelCount; ++channel) {
    bool write = false;
    const int result = tarnvik::CheckPassword(files, code, channel, write);
    if (result != tarnvik::AUTH_OK && result != tarnvik::AUTH_NOT_ALLOWED && result != tarnvik::AUTH_NO_MATCH &&
        result != tarnvik::AUTH_NO_FILE && result != tarnvik::AUTH_BAD_CHANNEL)
      __builtin_trap();
  }
  int dispatched = 0;
  for (const char* address : {"127.0.0.1", "10.1.1.1", "::1"}) tarnvik::IsBadHost(files, address, [&] { ++dispatched; });
  return 0;
}
