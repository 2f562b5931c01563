/*
 * Finds the lines of PASSWORD.ini that hold codes known from the example and words up to two
 * warnings about them. A code goes into one list at most, placeholders being tested first. A file
 * that cannot be opened gives no warnings.
 */
#include "remote/published_codes.h"

#include <QFile>

#include "remote/access_files.h"

namespace tarnvik {
namespace {

QByteArray LineNumbers(const QList<int>& numbers) {
  QByteArray text = numbers.size() == 1 ? "line " : "lines ";
  for (qsizetype i = 0; i < numbers.size(); ++i) text += (i > 0 ? ", " : "") + QByteArray::number(numbers[i]);
  return text;
}

}  // namespace

bool IsPublishedCode(const QByteArray& code) {
  return code == "Monitor1" || code == "Writer12" || code == "Sysop";
}

QList<QByteArray> PublishedCodeWarnings(const StationFiles& files) {
  QFile file(files.Path(kPasswordFile));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<int> published, placeholders;
  int number = 1;
  CodeLine line;
  // At most the first 1,048,576 bytes are read, which bounds the work on a huge file.
  for (const QByteArray& piece : PasswordPieces(file.read(1 << 20))) {
    if (ReadCodeLine(piece, line)) {
      if (IsPlaceholderCode(line.code)) placeholders << number;
      else if (IsPublishedCode(line.code)) published << number;
    }
    // Comment lines count too, and only a line feed moves the number on.
    if (piece.endsWith('\n')) ++number;
  }
  QList<QByteArray> warnings;
  if (!published.isEmpty()) {
    warnings << "Warning: " + QByteArray(kPasswordFile) + " " + LineNumbers(published) +
                    ": codes published with the example station - anyone who has read them may log in; give them "
                    "codes of your own";
  }
  if (!placeholders.isEmpty()) {
    warnings << "Warning: " + QByteArray(kPasswordFile) + " " + LineNumbers(placeholders) +
                    ": the example's placeholders, with which nobody can log in; give them codes of your own";
  }
  return warnings;
}

}  // namespace tarnvik
