// docs/api.md against the server: every curl line of the document, in its order, as the
// equivalent request on a live station, answers the status its comment says.
#include <QFile>
#include <QRegularExpression>

#include "web_rig.h"

namespace tarnvik {
namespace {

// The words of a shell line: blanks split, quotes group ('...' as it is, "..." too).
QList<QByteArray> ShellWords(const QByteArray& line) {
  QList<QByteArray> words;
  QByteArray word;
  // Kept apart from word, because a word may be empty: -d '' gives the words -d and an empty one,
  // while two blanks in a row give nothing between them.
  bool inWord = false;
  char quote = 0;
  for (const char c : line) {
    if (quote) {
      if (c == quote) {
        // The closing quote ends the quoting but not the word, so a'b c'd comes out as the single
        // word ab cd. The other kind of quote is plain text in between, which keeps the double
        // quotes of a JSON body written in single quotes.
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == ' ') {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words << word;
  return words;
}

struct DocExample {
  int lineNumber = 0;
  QByteArray line;
  int status = 0;
};

QList<DocExample> CurlExamples() {
  QFile doc(TARNVIK_SOURCE_DIR "/docs/api.md");
  EXPECT_TRUE(doc.open(QIODevice::ReadOnly));
  QList<DocExample> examples;
  // The lazy first group leaves the blanks before # out of the command: "curl -s $BASE/  # 200"
  // gives "curl -s $BASE/" and 200. Nothing but blanks may follow the three digits.
  static const QRegularExpression withStatus("^(curl .*?)\\s+#\\s*(\\d{3})\\s*$");
  int number = 0;
  for (const QByteArray& line : doc.readAll().split('\n')) {
    ++number;
    if (!line.startsWith("curl ")) continue;
    const QRegularExpressionMatch m = withStatus.match(QString::fromUtf8(line));
    // EXPECT, since a gtest ASSERT returns void and cannot stand in a function with a result; the
    // line is left out and the rest are still read.
    EXPECT_TRUE(m.hasMatch()) << "line " << number << " of docs/api.md names no status: " << line.toStdString();
    if (m.hasMatch()) examples.append({number, m.captured(1).toUtf8(), m.captured(2).toInt()});
  }
  return examples;
}

TEST(WebDoc, EveryCurlExampleAnswersAsDocumented) {
  WebRig web;
  AddUser(web.UsersFile(), "ops", "ops-password", 0xFFFFFFFFu, true);
  const QList<DocExample> examples = CurlExamples();
  // Without a lower bound the loop below would pass on an empty list, for instance if the document
  // changed how it writes its commands.
  ASSERT_GE(examples.size(), 30);
  const QByteArray base = "http://127.0.0.1:" + QByteArray::number(web.web().Port());
  QByteArray jar;  // the cookie of the jar file
  // Cookie and token carry over from one example to the next. The loop has no login of its own, so
  // both stay empty until a line with -c answers 200; the order of the document matters.
  QByteArray csrf;
  QSet<QByteArray> covered;
  for (const DocExample& e : examples) {
    SCOPED_TRACE("docs/api.md line " + std::to_string(e.lineNumber) + ": " + e.line.toStdString());
    QByteArray text = e.line;
    text.replace("$BASE", base).replace("$CSRF", csrf);
    const QList<QByteArray> w = ShellWords(text);
    QByteArray method, url, body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool sendJar = false, keepJar = false;
    for (qsizetype i = 1; i < w.size(); ++i) {
      const QByteArray& a = w[i];
      if (a == "-s" || a == "-k") continue;
      // Past this check an option is sure to have a word after it, so each w[++i] below stays
      // within the list.
      if (i + 1 >= w.size() && a.startsWith('-')) FAIL() << "option without a value";
      if (a == "-o") {
        ++i;
      } else if (a == "-b") {
        sendJar = true;
        ++i;
      } else if (a == "-c") {
        keepJar = true;
        ++i;
      } else if (a == "-X") {
        method = w[++i];
      } else if (a == "-H") {
        const QByteArray h = w[++i];
        const qsizetype colon = h.indexOf(':');
        headers.append({h.left(colon), h.mid(colon + 1).trimmed()});
      } else if (a == "-d") {
        body = w[++i];
      } else if (a == "--data-binary") {
        // The document's stand-in for a body over the bound.
        ASSERT_EQ(w[++i], "@two-mebibytes.json");
        body = QByteArray(2 * 1024 * 1024, ' ');
      } else if (a.startsWith("http")) {
        url = a;
      } else {
        FAIL() << "an option the test does not know: " << a.toStdString();
      }
    }
    // As curl does it: a body makes the request a POST unless -X names a method.
    if (method.isEmpty()) method = body.isEmpty() ? "GET" : "POST";
    ASSERT_TRUE(url.startsWith(base));
    const QByteArray target = url.mid(base.size());
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (sendJar && !jar.isEmpty()) request += "Cookie: " + jar + "\r\n";
    for (const auto& h : headers) request += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty() || method != "GET") request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    const HttpReply reply = RawHttp(web.web().Port(), request);
    EXPECT_EQ(reply.status, e.status) << reply.body.left(300).toStdString();
    // A refused login leaves the earlier cookie and token in place for the examples after it.
    if (keepJar && reply.status == 200) {
      const QByteArray set = reply.Header("set-cookie");
      // Just name=value goes back to the server, without the attributes after the first ';'.
      jar = set.left(set.indexOf(';'));
      csrf = reply.Json().value("csrf").toString().toLatin1();
    }
    // The running station's channels take a moment to be set up after Run.
    if (target == "/api/run" && reply.status == 200) {
      ASSERT_TRUE(Until([&] { return web.station().ChannelControls()[0].Available(); }));
    }
    if (target == "/api/stop" && reply.status == 200) {
      ASSERT_TRUE(Until([&] { return !web.station().Running(); }));
    }
    QString endpoint = QString::fromLatin1(target);
    // The query goes and numbers become N, so /api/channels/3/text?x=1 counts as
    // /api/channels/N/text.
    endpoint.remove(QRegularExpression("\\?.*")).replace(QRegularExpression("/\\d+"), "/N");
    // Counted whatever the status, so an example of a refusal covers its endpoint too.
    covered.insert(method + ' ' + endpoint.toLatin1());
  }
  // Every endpoint has its example.
  for (const char* endpoint : {"POST /api/login", "GET /api/session", "POST /api/logout", "GET /api/status",
                               "GET /api/log", "POST /api/run", "POST /api/stop", "POST /api/channels/N/on",
                               "POST /api/channels/N/text", "PUT /api/channels/N/current",
                               "POST /api/master/enable", "POST /api/master/lines", "DELETE /api/master/lines/N",
                               "POST /api/master/reload", "GET /api/events", "GET /"})
    EXPECT_TRUE(covered.contains(endpoint)) << endpoint;
}

}  // namespace
}  // namespace tarnvik
