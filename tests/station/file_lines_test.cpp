// Lines of a station's text files: line ends, the byte-order mark, lines over the limit.
#include "station/file_lines.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryFile>

namespace tarnvik {
namespace {

// Number and TooLong speak of the line just read, so each is stored beside its text before the
// next call to Next replaces them.
struct Line {
  QByteArray text;
  int number;
  bool tooLong;
};

std::vector<Line> ReadAll(const QByteArray& bytes, qsizetype limit) {
  // QBuffer reads through a pointer to a non-const array, which must outlive it; hence the local
  // copy.
  QByteArray data = bytes;
  QBuffer buffer(&data);
  // ASSERT_TRUE would not compile here, as it returns without a value.
  EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
  FileLines lines(buffer, limit);
  std::vector<Line> read;
  QByteArray line;
  while (lines.Next(line)) read.push_back({line, lines.Number(), lines.TooLong()});
  return read;
}

struct LinesCase {
  const char* name;
  QByteArray bytes;
  std::vector<Line> lines;
};

// GoogleTest finds this by argument-dependent lookup and then prints a case by its name, not its
// raw bytes.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

// The limit and one byte over it. Both must stay above kLinesCases, whose initialisation copies
// them.
const QByteArray k255(255, 'a');
const QByteArray k256(256, 'b');

class FileLinesRead : public testing::TestWithParam<LinesCase> {};

TEST_P(FileLinesRead, AsTheStationReadsThem) {
  const LinesCase& c = GetParam();
  const std::vector<Line> read = ReadAll(c.bytes, 255);
  // Fatal, because the loop indexes both vectors by the size of one.
  ASSERT_EQ(read.size(), c.lines.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].text, c.lines[i].text);
    EXPECT_EQ(read[i].number, c.lines[i].number);
    EXPECT_EQ(read[i].tooLong, c.lines[i].tooLong);
  }
}

const LinesCase kLinesCases[] = {
    {"Empty", "", {}},
    {"LineEnds", "a\nb\r\n\nc", {{"a", 1, false}, {"b", 2, false}, {"", 3, false}, {"c", 4, false}}},
    {"OneLineEndIsOneEmptyLine", "\n", {{"", 1, false}}},
    {"ByteOrderMarkIsNoPartOfTheFirstLine", "\xEF\xBB\xBF$Start=1\n$Stop=1\n", {{"$Start=1", 1, false}, {"$Stop=1", 2, false}}},
    {"OnlyAtTheStart", "a\n\xEF\xBB\xBF" "b\n", {{"a", 1, false}, {"\xEF\xBB\xBF" "b", 2, false}}},
    {"AByteOrderMarkAlone", "\xEF\xBB\xBF", {}},
    {"255BytesFit", k255 + "\n" + k255 + "\r\n" + k255, {{k255, 1, false}, {k255, 2, false}, {k255, 3, false}}},
    {"256AreTooLongTheirTailNoLineOfItsOwn",
     k256 + "\n" + k256 + "\r\nnext\n" + k256,
     {{k256.left(255), 1, true}, {k256.left(255), 2, true}, {"next", 3, false}, {k256.left(255), 4, true}}},
    {"AMegabyteLineIsOneLine",
     QByteArray(1 << 20, 'x') + "$Stop=2 // comment\n$Start=1\n",
     {{QByteArray(255, 'x'), 1, true}, {"$Start=1", 2, false}}},
    {"NulBytesAreData", QByteArray("a\0b\n", 4), {{QByteArray("a\0b", 3), 1, false}}},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(FileLines, FileLinesRead, testing::ValuesIn(kLinesCases),
                         [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

// A line of ten megabytes is read past in pieces: what is read at a time stays small.
TEST(FileLines, ALongLineIsReadPastWithoutHoldingIt) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  const QByteArray block(1 << 20, 'x');
  for (int i = 0; i < 10; ++i) file.write(block);
  file.write("\n$Start=1\n");
  // Writing left the position at the end of the file, where there is nothing to read.
  ASSERT_TRUE(file.seek(0));
  FileLines lines(file, 255);
  QByteArray line;
  ASSERT_TRUE(lines.Next(line));
  EXPECT_TRUE(lines.TooLong());
  EXPECT_EQ(line.size(), 255);
  // Capacity, not size, shows whether the buffer ever grew with the line.
  EXPECT_LT(line.capacity(), 64 * 1024);
  ASSERT_TRUE(lines.Next(line));
  EXPECT_EQ(line, "$Start=1");
  EXPECT_EQ(lines.Number(), 2);
  EXPECT_FALSE(lines.Next(line));
}

// Only the whole three-byte mark is taken off; two bytes of it stay as data.
TEST(FileLines, WithoutByteOrderMark) {
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF" "3 BPSK63 1200\n"), "3 BPSK63 1200\n");
  EXPECT_EQ(WithoutByteOrderMark("3 BPSK63 1200\n"), "3 BPSK63 1200\n");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(WithoutByteOrderMark(""), "");
}

}  // namespace
}  // namespace tarnvik
