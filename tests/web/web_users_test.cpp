// WEBUSERS.ini: its lines, the hashes, and the --web-user command that writes them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "web/web_sessions.h"
#include "web/web_users.h"

namespace tarnvik {
namespace {

// A file that cannot be opened reads as empty, so a comparison with the expected text fails
// instead of stopping the run.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The table pins the number forms. A leading 0 means octal, so "017" is 1 x 8 + 7 = 15. "-1" and a
// value wider than 32 bits both come out as all ones. An empty text, a word, or digits with
// letters after them are refused, and for those the mask is not looked at.
TEST(WebUsers, MasksReadAsPasswordIniReadsThem) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t mask;
  } cases[] = {
      {"0xFFFFFFFF", true, 0xFFFFFFFFu}, {"0x00010001", true, 0x00010001u}, {"65537", true, 65537u},
      {"017", true, 15u},                {"-1", true, 0xFFFFFFFFu},         {"0x1FFFFFFFF", true, 0xFFFFFFFFu},
      {"", false, 0},                    {"ten", false, 0},                 {"12abc", false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    std::uint32_t mask = 0;
    EXPECT_EQ(ParseWebMask(k.text, mask), k.ok);
    if (k.ok) {
      EXPECT_EQ(mask, k.mask);
    }
  }
  // The low 16 bits grant viewing, the high 16 writing. 0x00040005 has 0x0005 below, bits 0 and 2,
  // and 0x0004 above, bit 2. So channel index 0 may be seen but not written, index 2 both, index 1
  // neither. Index 16 is one past the last channel.
  const WebUser u{"u", "", 0x00040005u, false};
  EXPECT_TRUE(u.MayView(0));
  EXPECT_FALSE(u.MayWrite(0));
  EXPECT_TRUE(u.MayView(2));
  EXPECT_TRUE(u.MayWrite(2));
  EXPECT_FALSE(u.MayView(1));
  EXPECT_FALSE(u.MayView(16));
}

TEST(WebUsers, TheFileHoldsOneLinePerUserAndReplacesByName) {
  QTemporaryDir dir;
  const QString path = dir.filePath("WEBUSERS.ini");
  QString why;
  WebUser anna{"anna", HashWebPassword("first password"), 0x00030003u, true};
  ASSERT_FALSE(anna.hash.isEmpty());
  EXPECT_TRUE(anna.hash.startsWith("$argon2id$"));
  ASSERT_TRUE(StoreWebUser(path, anna, why));
  ASSERT_TRUE(StoreWebUser(path, WebUser{"bert", HashWebPassword("bert password"), 1, false}, why));
  // The whole file is compared byte for byte: name, hash, mask as eight hex digits, and the word
  // admin for an administrator alone. Bert's hash was never kept in a variable, so it is read back
  // from the file.
  EXPECT_EQ(ReadAll(path), "anna " + anna.hash + " 0x00030003 admin\nbert " +
                               ReadWebUsers(path)[1].hash + " 0x00000001\n");
  // Replacing keeps the other lines and their order.
  anna.hash = HashWebPassword("second password");
  anna.admin = false;
  ASSERT_TRUE(StoreWebUser(path, anna, why));
  const QList<WebUser> users = ReadWebUsers(path);
  ASSERT_EQ(users.size(), 2);
  // The replaced user moves to the end: anna was first and now follows bert.
  EXPECT_EQ(users[0].name, "bert");
  EXPECT_EQ(users[1].name, "anna");
  EXPECT_FALSE(users[1].admin);
  EXPECT_TRUE(VerifyWebPassword(users[1].hash, "second password"));
  EXPECT_FALSE(VerifyWebPassword(users[1].hash, "first password"));
  // A hash with the right prefix but no valid content must count as a wrong password.
  EXPECT_FALSE(VerifyWebPassword("$argon2id$garbage", "second password"));
  EXPECT_TRUE(QFile::permissions(path).testFlag(QFileDevice::ReadOwner));
  EXPECT_FALSE(QFile::permissions(path).testFlag(QFileDevice::ReadOther));

  // Lines that cannot be read are skipped and named.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("# a comment\nbad name $argon2id$x 1\ncarl notahash 1\ndora $argon2id$x 1 root\n\n");
  f.close();
  QStringList problems;
  EXPECT_EQ(ReadWebUsers(path, &problems).size(), 2);
  EXPECT_EQ(problems.size(), 3);
  EXPECT_TRUE(problems[0].endsWith("line 4 cannot be read - skipped"));
}

// An editor's byte-order mark is no part of the first user; a line over 4095 bytes is
// one line that cannot be read, its tail no user of its own.
TEST(WebUsers, AByteOrderMarkIsNoPartOfTheFirstNameAndALongLineIsOne) {
  QTemporaryDir dir;
  const QString path = dir.filePath("WEBUSERS.ini");
  const QByteArray hash = HashWebPassword("first password");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after the mark because the "a" of anna would otherwise be read as one
    // more hex digit of the escape. "# " and 4093 dashes fill exactly 4095 bytes, so a reader
    // working in pieces of that size would take " eve ..." for a fresh line and find an
    // administrator in it.
    f.write("\xEF\xBB\xBF" "anna " + hash + " 0x00010001\n# " + QByteArray(4093, '-') + " eve " + hash +
            " 0xFFFFFFFF admin\nbert " + hash + " 0x1\n");
  }
  QStringList problems;
  QList<WebUser> users = ReadWebUsers(path, &problems);
  ASSERT_EQ(users.size(), 2);
  EXPECT_EQ(users[0].name, "anna");
  EXPECT_EQ(users[1].name, "bert");
  EXPECT_TRUE(problems.isEmpty()) << problems.join('|').toStdString();
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("carl " + QByteArray(5000, 'h') + " 0x1\ndora " + hash + " 0x1\n");
  }
  users = ReadWebUsers(path, &problems);
  ASSERT_EQ(users.size(), 3);
  EXPECT_EQ(users[2].name, "dora");
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].endsWith("line 4 cannot be read - skipped")) << problems[0].toStdString();
  // Replacing the first user replaces its line, mark and all.
  QString why;
  ASSERT_TRUE(StoreWebUser(path, WebUser{"anna", HashWebPassword("second password"), 1, false}, why));
  users = ReadWebUsers(path);
  // Had the mark hidden the old name, anna would now be there twice and the count would be 4.
  ASSERT_EQ(users.size(), 3);
  EXPECT_EQ(users[2].name, "anna");
  EXPECT_TRUE(VerifyWebPassword(users[2].hash, "second password"));
}

TEST(WebSessions, TokensAreRandomAndComparedWhole) {
  const QByteArray a = WebSessions::NewToken(), b = WebSessions::NewToken();
  EXPECT_EQ(a.size(), 64);
  EXPECT_NE(a, b);
  EXPECT_TRUE(WebSessions::SameToken(a, QByteArray(a)));
  EXPECT_FALSE(WebSessions::SameToken(a, b));
  EXPECT_FALSE(WebSessions::SameToken(a, a.left(63)));
  // Two empty tokens do not match, although they are equal.
  EXPECT_FALSE(WebSessions::SameToken({}, {}));
}

// The program itself, in a station directory, the password on standard input.
int RunWebUser(const QString& dir, const QStringList& args, const QByteArray& input, QByteArray* err = nullptr) {
  QProcess p;
  p.start(TARNVIK_BINARY, QStringList{"--workdir", dir, "--web-user"} + args);
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(60000);
  if (err) *err = p.readAllStandardError();
  return p.exitCode();
}

TEST(WebUserCommand, WritesOrReplacesTheLineFromAStandardInputLine) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("Channel-1");  // a station
  const QString path = dir.filePath("WEBUSERS.ini");
  QByteArray err;
  ASSERT_EQ(RunWebUser(dir.path(), {"ops", "0x000F000F", "admin"}, "a long password\n", &err), 0) << err.toStdString();
  EXPECT_TRUE(err.contains("web user ops written to")) << err.toStdString();
  QList<WebUser> users = ReadWebUsers(path);
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users[0].mask, 0x000F000Fu);
  EXPECT_TRUE(users[0].admin);
  EXPECT_TRUE(VerifyWebPassword(users[0].hash, "a long password"));
  // The second run leaves out "admin" and must take the right away: the line is replaced, not
  // merged. The input ends in CR LF, and neither byte may become part of the password.
  ASSERT_EQ(RunWebUser(dir.path(), {"ops", "15"}, "another password\r\n"), 0);
  users = ReadWebUsers(path);
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users[0].mask, 15u);
  EXPECT_FALSE(users[0].admin);
  EXPECT_TRUE(VerifyWebPassword(users[0].hash, "another password"));

  // Exit code 1 goes with a password that cannot be used, 2 with arguments that cannot. "short"
  // has 5 characters, below the least of 8.
  struct Case {
    QStringList args;
    QByteArray input;
    int code;
    const char* says;
  } cases[] = {
      {{"ops", "15"}, "short\n", 1, "a password of 8 to 1024 characters"},
      {{"ops", "15"}, "", 1, "no password on standard input"},
      {{"bad/name", "15"}, "a long password\n", 2, "is not a name"},
      {{"ops", "lots"}, "a long password\n", 2, "is not a channel mask"},
      {{"ops"}, "a long password\n", 2, "needs a name and a channel mask (--web-user NAME MASK [admin])"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.says);
    EXPECT_EQ(RunWebUser(dir.path(), k.args, k.input, &err), k.code);
    EXPECT_TRUE(err.contains(k.says)) << err.toStdString();
  }
  EXPECT_TRUE(VerifyWebPassword(ReadWebUsers(path)[0].hash, "another password"));  // untouched
}

}  // namespace
}  // namespace tarnvik
