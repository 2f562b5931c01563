/*
 * Replaces the codes in a station's PASSWORD.ini with random ones and prepares the lines that tell
 * the operator. GiveFreshCodes reads the whole file, has WithFreshCodes rebuild the text with
 * codes drawn from FreshCode, and writes it back only if no draw failed. A text without code lines
 * leaves the file untouched and the result empty.
 */
#include "remote/fresh_codes.h"

#include <sodium.h>

#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "remote/access_files.h"

namespace tarnvik {
namespace {

constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr char kDigits[] = "23456789";

}  // namespace

QByteArray FreshCode() {
  // sodium_init gives 1 when the library is already set up, so only a negative value is a failure
  // and repeated calls do no harm.
  if (sodium_init() < 0) return {};
  static const QByteArray alphabet = QByteArray(kLetters) + kDigits;
  // The array's size includes its closing zero byte, hence the minus one: 49 letters for the first
  // character, 57 letters and digits for the others.
  constexpr auto kLetterCount = static_cast<std::uint32_t>(sizeof kLetters - 1);
  QByteArray code;
  code += kLetters[randombytes_uniform(kLetterCount)];
  while (code.size() < kFreshCodeLength)
    code += alphabet[static_cast<qsizetype>(randombytes_uniform(static_cast<std::uint32_t>(alphabet.size())))];
  return code;
}

QByteArray WithFreshCodes(const QByteArray& text, const std::function<QByteArray()>& newCode,
                          QList<QByteArray>& codeLines) {
  QByteArray out;
  CodeLine line;
  for (const QByteArray& piece : PasswordPieces(text)) {
    if (!ReadCodeLine(piece, line)) {
      out += piece;
      continue;
    }
    const QByteArray code = newCode();
    const qsizetype codeEnd = line.codeStart + line.code.size();
    // A gap with a tab in it is kept byte for byte. Otherwise, with the code at 0, the mask at 20
    // and a new code of 16 bytes, four blanks follow; with the mask at 12 one blank remains and
    // the mask moves right, since the two words must not join.
    QByteArray gap = piece.mid(codeEnd, line.maskStart - codeEnd);
    // Blanks alone: the mask keeps its column where the new code leaves room for it.
    if (!gap.contains('\t')) gap = QByteArray(std::max<qsizetype>(1, line.maskStart - line.codeStart - code.size()), ' ');
    const QByteArray changed = piece.left(line.codeStart) + code + gap + piece.mid(line.maskStart);
    out += changed;
    QByteArray shown = changed;
    while (shown.endsWith('\n') || shown.endsWith('\r')) shown.chop(1);
    codeLines << shown;
  }
  return out;
}

FreshCodes GiveFreshCodes(const StationFiles& files) {
  FreshCodes fresh;
  const QString path = files.Path(kPasswordFile);
  QFile in(path);
  if (!in.exists()) return fresh;
  auto fail = [&](const QString& why) {
    fresh.ok = false;
    fresh.logLine = ("*Err " + path + ": no fresh telnet codes (" + why +
                     ") - its codes are the example's; write codes of your own into it")
                        .toLocal8Bit();
    fresh.lines = {fresh.logLine};
    return fresh;
  };
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  const QByteArray text = in.readAll();
  in.close();
  QSet<QByteArray> given;
  bool generated = true;
  QList<QByteArray> codeLines;
  const QByteArray changed = WithFreshCodes(
      text,
      [&] {
        QByteArray code = FreshCode();
        // Some 93 bits each: a repeat would be a broken generator, but costs nothing to rule out.
        while (!code.isEmpty() && given.contains(code)) code = FreshCode();
        // An empty code cannot stop WithFreshCodes midway, so the failure is remembered here and
        // checked before anything is written.
        generated = generated && !code.isEmpty();
        given.insert(code);
        return code;
      },
      codeLines);
  if (!generated) return fail("the random number generator cannot start");
  if (codeLines.isEmpty()) return fresh;
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed write
  // leaves the old text in place.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(changed) != changed.size() || !out.commit())
    return fail(out.errorString());
  // Codes are for the operator alone, not for every user of the machine.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  fresh.lines << ("Fresh telnet codes for this station in " + path + " (shown this once):").toLocal8Bit();
  fresh.logLine = ("Fresh telnet codes for this station in " + path + " (shown once on stdout, not kept in the log)")
                      .toLocal8Bit();
  for (const QByteArray& line : codeLines) fresh.lines << "  " + line;
  return fresh;
}

}  // namespace tarnvik
