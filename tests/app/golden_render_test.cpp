// The signal is a contract: fixed renders of the real program, held against the SHA-256
// digests in data/golden_renders.txt. A change that alters what goes on the air on purpose
// updates the digests in the same commit; on a mismatch the WAV is kept beside the build
// for inspection.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <map>

namespace tarnvik {
namespace {

// One render and its arguments. The name is also the key in the digest file, the test's name and
// the name of a kept WAV, so it must be unique and free of spaces.
struct GoldenCase {
  const char* name;
  // A copy of data/golden-station as the working directory: the example station as it
  // was when the digests were taken, kept apart so the examples can go on improving.
  bool exampleStation;
  QStringList args;     // after --headless --render --wav out.wav; %T a text, %B bytes 0..255
};

// These bytes are part of the signal: changing one changes the digest of every case that uses %T.
const QByteArray kText =
    "CQ CQ de N0CALL: the quick brown fox jumps over the lazy dog 0123456789 ?/.,+=*\r\n"
    "Bulletin 42 -- propagation fair, SFI 150, A 8, K 2.\r\n";

// Channels before the equals sign count from 1. The arguments decide the rendered samples, so
// editing a case calls for a new digest.
const GoldenCase kCases[] = {
    {"bpsk-8000-sends", false,
     {"--rate", "8000", "--mode", "bpsk", "--duration", "40", "--callsign", "N0CALL", "--send", "1=%B", "--send",
      "4=%T", "--send", "11=%B", "--send", "16=%B"}},
    {"qpsk-44100", false,
     {"--rate", "44100", "--mode", "qpsk", "--duration", "30", "--send", "2=%B", "--send", "9=%T"}},
    {"cw-11025", false, {"--rate", "11025", "--mode", "cw", "--duration", "30", "--send", "3=%T"}},
    {"drift-22050", false,
     {"--rate", "22050", "--drift-rate", "3", "--drift-range", "20", "--duration", "20", "--send", "5=%T"}},
    {"low-snr-8000", false, {"--rate", "8000", "--snr", "-10", "--duration", "20", "--send", "1=%T"}},
    {"example-station-8000", true,
     {"--rate", "8000", "--duration", "150", "--callsign", "N0CALL", "--start", "2026-12-18 19:00:00"}},
    {"example-station-qpsk-22050", true,
     {"--rate", "22050", "--mode", "qpsk", "--duration", "60", "--callsign", "N0CALL", "--start",
      "2026-12-18 19:00:00"}},
};

// Reads lines of a name and a digest; a line with any other number of words is skipped, and a
// repeated name keeps its last digest. If the file cannot be opened the map is empty, and each
// case then fails with "(none)" as its expected digest.
std::map<QString, QByteArray> GoldenDigests() {
  std::map<QString, QByteArray> digests;
  QFile file(TARNVIK_GOLDEN_FILE);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return digests;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.size() == 2) digests[words[0]] = words[1].toLatin1();
  }
  return digests;
}

// Copies directories depth first and stops at the first failure, leaving what was copied so far.
// QFile::copy does not overwrite, so the target should be new. Hidden entries are not listed and
// so not copied.
bool CopyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  const QDir source(from);
  for (const QFileInfo& entry : source.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot)) {
    const QString target = to + "/" + entry.fileName();
    // Both arms give true for failure.
    if (entry.isDir() ? !CopyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target)) return false;
  }
  return true;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoldenCase; without it a failure would show the struct as raw bytes.
void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.name; }

class GoldenRender : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRender, MatchesItsDigest) {
  const GoldenCase& golden = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString station = dir.filePath("station");
  if (golden.exampleStation) {
    ASSERT_TRUE(CopyTree(TARNVIK_GOLDEN_STATION, station));
  } else {
    // The other cases run in an empty station directory, so only their arguments shape the signal.
    ASSERT_TRUE(QDir().mkpath(station));
  }
  QByteArray allBytes;
  // All 256 values go in, NUL and control characters included.
  for (int b = 0; b < 256; ++b) allBytes.append(static_cast<char>(b));
  const QString textPath = dir.filePath("text.txt"), bytesPath = dir.filePath("bytes.bin");
  for (const auto& [path, bytes] : {std::pair{textPath, kText}, std::pair{bytesPath, allBytes}}) {
    // The file closes at the end of each pass, which puts the bytes on disk before the program
    // reads them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QStringList args = {"--headless", "--render", "--workdir", station, "--wav", dir.filePath("out.wav")};
  // Works on a copy, since replace changes the string in place. "1=%B" becomes "1=" and the path
  // of bytes.bin.
  for (QString arg : golden.args) args << arg.replace("%T", textPath).replace("%B", bytesPath);
  QProcess render;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TZ", "UTC");  // the header's date and time macros
  render.setProcessEnvironment(env);
  render.start(TARNVIK_BINARY, args);
  // Ten minutes, in place of Qt's default of 30 seconds.
  ASSERT_TRUE(render.waitForFinished(600000));
  ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();

  QFile wav(dir.filePath("out.wav"));
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  const QByteArray bytes = wav.readAll();
  // The hash covers the whole file, so a change in the WAV header fails the test as surely as one
  // in the samples.
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  const auto digests = GoldenDigests();
  const auto expected = digests.find(golden.name);
  // A match ends the test here; everything below handles a missing or different digest.
  if (expected != digests.end() && expected->second == digest) return;

  QDir().mkpath(TARNVIK_GOLDEN_ACTUAL);
  const QString actual = QString(TARNVIK_GOLDEN_ACTUAL) + "/" + golden.name + ".actual.wav";
  // QFile::copy refuses to overwrite, so the WAV kept from an earlier failure has to go first.
  QFile::remove(actual);
  QFile::copy(dir.filePath("out.wav"), actual);
  // The last line of the message can be pasted into the digest file when the change in the signal
  // is intended.
  ADD_FAILURE() << golden.name << ": rendered " << digest.toStdString() << ", expected "
                << (expected == digests.end() ? QByteArray("(none)") : expected->second).toStdString()
                << "\nthe render is kept in " << actual.toStdString() << "\nline for the digest file: " << golden.name
                << ' ' << digest.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Renders, GoldenRender, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "cw-11025" becomes "cw_11025".
                           std::string name = info.param.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace tarnvik
