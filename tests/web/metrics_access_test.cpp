// Who may read the metrics, decided from the caller's address, the headers a proxy adds
// and the bearer token; and the token file.
#include "web/metrics_access.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tarnvik {
namespace {

const QByteArray kToken = "0123456789abcdef-token";

WebRequest With(QList<QPair<QByteArray, QByteArray>> headers) {
  WebRequest r;
  r.method = "GET";
  r.path = "/metrics";
  r.headers = std::move(headers);
  return r;
}

TEST(MetricsAccess, TheCallersAddressTheProxysHeadersAndTheTokenDecide) {
  using A = MetricsAccess;
  const QByteArray bearer = "Bearer " + kToken;
  const struct {
    const char* peer;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray token;  // the station's
    MetricsAccess access;
  } cases[] = {
      {"127.0.0.1", {}, {}, A::kAllowed},
      {"127.0.0.53", {}, {}, A::kAllowed},
      {"::1", {}, {}, A::kAllowed},
      {"::ffff:127.0.0.1", {}, {}, A::kAllowed},
      {"127.0.0.1", {{"authorization", "Bearer wrong"}}, kToken, A::kAllowed},  // this machine needs none
      {"192.0.2.7", {}, {}, A::kNoTokenSet},
      {"192.0.2.7", {{"authorization", bearer}}, {}, A::kNoTokenSet},
      {"192.0.2.7", {}, kToken, A::kTokenMissing},
      {"192.0.2.7", {{"authorization", bearer}}, kToken, A::kAllowed},
      {"192.0.2.7", {{"authorization", "bearer  " + kToken + " "}}, kToken, A::kAllowed},
      {"192.0.2.7", {{"authorization", "BEARER " + kToken}}, kToken, A::kAllowed},
      {"192.0.2.7", {{"authorization", bearer + "x"}}, kToken, A::kTokenWrong},
      {"192.0.2.7", {{"authorization", bearer.chopped(1)}}, kToken, A::kTokenWrong},
      {"192.0.2.7", {{"authorization", "Bearer " + kToken.toUpper()}}, kToken, A::kTokenWrong},
      {"192.0.2.7", {{"authorization", "Basic " + kToken}}, kToken, A::kTokenMissing},
      {"192.0.2.7", {{"authorization", kToken}}, kToken, A::kTokenMissing},
      {"192.0.2.7", {{"authorization", "Bearer"}}, kToken, A::kTokenMissing},
      {"2001:db8::7", {}, kToken, A::kTokenMissing},
      {"2001:db8::7", {{"authorization", bearer}}, kToken, A::kAllowed},
      {"::ffff:192.0.2.7", {}, kToken, A::kTokenMissing},
      {"10.0.0.1", {}, kToken, A::kTokenMissing},
      // A proxy on this machine passes on somebody else.
      {"127.0.0.1", {{"x-forwarded-for", "198.51.100.4"}}, {}, A::kNoTokenSet},
      {"127.0.0.1", {{"forwarded", "for=198.51.100.4"}}, kToken, A::kTokenMissing},
      {"127.0.0.1", {{"x-forwarded-for", "198.51.100.4"}, {"authorization", bearer}}, kToken, A::kAllowed},
      {"", {}, kToken, A::kTokenMissing},  // no address to go by
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.peer) + (c.headers.isEmpty() ? "" : " " + c.headers.front().second.toStdString()));
    EXPECT_EQ(CheckMetricsAccess(QHostAddress(QString(c.peer)), With(c.headers), c.token), c.access);
  }
}

TEST(MetricsAccess, TheTokenIsTheFirstLineOfItsFileAndLongEnough) {
  const struct {
    QByteArray bytes;
    QByteArray token;  // empty: refused
    const char* why;
  } cases[] = {
      {"0123456789abcdef\n", "0123456789abcdef", ""},
      {"  0123456789abcdef-more \r\nsecond line\n", "0123456789abcdef-more", ""},
      {"0123456789abcdef", "0123456789abcdef", ""},
      {"", "", "holds no token on its first line"},
      {"\nsecond line is not read\n", "", "holds no token on its first line"},
      {"short\n", "", "holds a token of fewer than 16 characters"},
      {"0123456789 abcdef\n", "", "has a blank or a character other than printable ASCII in its token"},
      {"0123456789abcdef\xc3\xa9\n", "", "has a blank or a character other than printable ASCII in its token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.toStdString());
    QByteArray token = "untouched";
    QString why;
    EXPECT_EQ(ParseMetricsToken(c.bytes, token, why), !c.token.isEmpty());
    EXPECT_EQ(token, c.token.isEmpty() ? QByteArray("untouched") : c.token);
    EXPECT_EQ(why.toStdString(), c.why);
  }
  QTemporaryDir dir;
  QByteArray token;
  QString why;
  EXPECT_FALSE(ReadMetricsToken(dir.filePath("missing"), token, why));
  EXPECT_TRUE(why.startsWith("cannot be read: ")) << why.toStdString();
  QFile file(dir.filePath("metrics.token"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kToken + "\n");
  file.close();
  ASSERT_TRUE(ReadMetricsToken(file.fileName(), token, why)) << why.toStdString();
  EXPECT_EQ(token, kToken);
}

}  // namespace
}  // namespace tarnvik
