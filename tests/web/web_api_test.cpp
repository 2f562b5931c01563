// The web console's API on a live station, over real sockets on 127.0.0.1.
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include "web/web_api.h"
#include "web_rig.h"

namespace tarnvik {
namespace {

// Used on the page, on 401 and 404 errors and on a login reply, so an error path that builds its
// answer apart from the normal one still has to carry these three headers.
void ExpectCommonHeaders(const HttpReply& r) {
  EXPECT_EQ(r.Header("content-security-policy"), "default-src 'self'");
  EXPECT_EQ(r.Header("x-content-type-options"), "nosniff");
  EXPECT_EQ(r.Header("referrer-policy"), "no-referrer");
}

// The requests go out without signing in: the page itself needs no session, while an unknown path
// under /api/ answers 401 rather than 404, so a stranger does not learn which routes exist.
TEST(WebStatic, ServesTheCompiledPageAndNothingElse) {
  WebRig web;
  WebClient c = web.Client();
  // A file beside the station that a path could try to reach.
  QFile secret("secret.txt");
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("secret");
  // Closing flushes the text to disk, so a path that did reach the file would have something to
  // return.
  secret.close();
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* type;
  } cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/index.html", 200, "text/html; charset=utf-8"},
      {"HEAD", "/index.html", 200, "text/html; charset=utf-8"},
      {"GET", "/nothing.js", 404, "application/json"},
      {"GET", "/../secret.txt", 404, "application/json"},
      {"GET", "/%2e%2e/secret.txt", 404, "application/json"},
      {"GET", "/secret.txt", 404, "application/json"},
      {"GET", "/WEBUSERS.ini", 404, "application/json"},
      {"POST", "/index.html", 404, "application/json"},
      {"GET", "/api/nothing", 401, "application/json"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.method) + " " + k.path);
    const HttpReply r = c.Request(k.method, k.path);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.Header("content-type"), k.type);
    ExpectCommonHeaders(r);
    // Each refusal carries a JSON object with an error string. The HEAD row expects 200, so its
    // empty body is never parsed here.
    if (k.status != 200) {
      EXPECT_TRUE(r.Json().value("error").isString());
    }
  }
  QFile page(":/web/index.html");
  // The page comes from the Qt resources built into the binary, and the served body must equal it
  // byte for byte.
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  EXPECT_EQ(c.Request("GET", "/").body, page.readAll());
  const HttpReply head = c.Request("HEAD", "/");
  EXPECT_TRUE(head.body.isEmpty());
  // HEAD sends no body but still has to announce the length that GET would send.
  EXPECT_EQ(head.Header("content-length").toLongLong(), page.size());
}

// The rows share one address and one clock. Five refused rows come before the right password, and
// five failed logins would lock the address, so the 200 at the end also shows that malformed
// bodies (400) do not all count as failures. Adding more rows with wrong credentials can turn that
// 200 into a 429.
TEST(WebLogin, RightAndWrongCredentialsAndTheCookie) {
  WebRig web;
  WebClient c = web.Client();
  struct Case {
    QByteArray body;
    int status;
  } cases[] = {
      {R"({"user":"admin","password":"wrong"})", 401},
      {R"({"user":"nobody","password":"admin-password"})", 401},
      {R"({"user":"admin"})", 400},
      {R"(not json)", 400},
      {R"([1,2])", 400},
      {R"({"user":"admin","password":"admin-password"})", 200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body.toStdString());
    EXPECT_EQ(c.Request("POST", "/api/login", k.body).status, k.status);
  }
  const HttpReply ok = c.Login("viewer", "viewer-password");
  ASSERT_EQ(ok.status, 200);
  ExpectCommonHeaders(ok);
  EXPECT_EQ(ok.Header("content-type"), "application/json");
  const QByteArray cookie = ok.Header("set-cookie");
  EXPECT_TRUE(cookie.startsWith("tarnvik_session="));
  // The name and its equals sign take 16 characters. With a 64-character token the first semicolon
  // stands at index 80, and 80 - 16 gives the length to cut out.
  const QByteArray token = cookie.mid(16, cookie.indexOf(';') - 16);
  EXPECT_EQ(token.size(), 64);  // 256 bits in hex
  EXPECT_TRUE(cookie.contains("; HttpOnly")) << cookie.toStdString();
  EXPECT_TRUE(cookie.contains("; SameSite=Strict"));
  EXPECT_TRUE(cookie.contains("; Path=/"));
  EXPECT_FALSE(cookie.contains("Secure"));  // plain HTTP on loopback
  const QJsonObject body = ok.Json();
  EXPECT_EQ(body.value("user").toString(), "viewer");
  EXPECT_FALSE(body.value("admin").toBool());
  EXPECT_EQ(body.value("csrf").toString().size(), 64);
  // A reloaded page keeps its session.
  const HttpReply session = c.Request("GET", "/api/session");
  EXPECT_EQ(session.status, 200);
  // The session route hands back the CSRF token given at login instead of making a new one, so
  // requests prepared before the reload stay valid.
  EXPECT_EQ(session.Json().value("csrf").toString().toLatin1(), c.csrf);
  EXPECT_EQ(web.Client().Request("GET", "/api/session").status, 401);
  WebClient forged = web.Client();
  // The right length and valid hex digits, but no login issued it: it is refused for being
  // unknown, not for its form.
  forged.cookie = "tarnvik_session=" + QByteArray(64, '0');
  EXPECT_EQ(forged.Request("GET", "/api/session").status, 401);
  EXPECT_TRUE(web.LogHas("Web login viewer from 127.0.0.1"));
  EXPECT_TRUE(web.LogHas("Web login failed for admin from 127.0.0.1"));
}

// While the lock holds, even the right password gets 429. The rig's clock is moved by hand: at 9
// minutes the address is still locked, at 10 minutes and 1 second it is free, so the attempt made
// at 9 minutes did not prolong the lock.
TEST(WebLogin, FiveFailuresLockTheAddressForTenMinutes) {
  WebRig web;
  WebClient c = web.Client();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.Login("admin", "wrong").status, 401) << i;
  EXPECT_EQ(c.Login("admin", "admin-password").status, 429);
  EXPECT_TRUE(web.LogHas("Web login: 127.0.0.1 locked out for 10 minutes after 5 failed logins"));
  web.rig.clock.Advance(9 * 60 * 1000);
  EXPECT_EQ(c.Login("admin", "admin-password").status, 429);
  web.rig.clock.Advance(61 * 1000);
  EXPECT_EQ(c.Login("admin", "admin-password").status, 200);
}

TEST(WebSession, CsrfLogoutAndIdleExpiry) {
  WebRig web;
  WebClient c = web.SignedIn("admin");
  // Both copies keep the admin's session cookie and differ from the original only in the CSRF
  // token, so the 403s below cannot come from a missing session or missing rights.
  WebClient noToken = c;
  noToken.csrf.clear();
  WebClient wrongToken = c;
  wrongToken.csrf = QByteArray(64, 'a');
  for (const WebClient* k : {&noToken, &wrongToken}) {
    EXPECT_EQ(k->Request("POST", "/api/logout").status, 403);
    EXPECT_EQ(k->Request("POST", "/api/master/lines", R"({"line":"$Wait=1"})").status, 403);
    EXPECT_EQ(k->Request("DELETE", "/api/master/lines/0").status, 403);
    EXPECT_EQ(k->Request("PUT", "/api/channels/1/current", R"({"entry":"NEWS.TXT"})").status, 403);
  }
  // The refused logouts above left the session alive; only the one with the right token ends it.
  EXPECT_EQ(c.Request("GET", "/api/session").status, 200);
  EXPECT_EQ(c.Request("POST", "/api/logout").status, 200);
  EXPECT_EQ(c.Request("GET", "/api/session").status, 401);
  EXPECT_EQ(c.Request("GET", "/api/status").status, 401);

  // Twelve hours idle end a session; use keeps it.
  WebClient d = web.SignedIn("viewer");
  // The two steps of 11 hours add up to 22, past the limit of 12, and the session still lives
  // because the request between them restarts the idle time. The last step is exactly 12 hours,
  // which already counts as expired.
  web.rig.clock.Advance(11 * 3600 * 1000LL);
  EXPECT_EQ(d.Request("GET", "/api/status").status, 200);
  web.rig.clock.Advance(11 * 3600 * 1000LL);
  EXPECT_EQ(d.Request("GET", "/api/status").status, 200);
  web.rig.clock.Advance(12 * 3600 * 1000LL);
  EXPECT_EQ(d.Request("GET", "/api/status").status, 401);
}

TEST(WebStatus, ContentsAndChannelsByMask) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  const QJsonObject s = admin.Request("GET", "/api/status").Json();
  EXPECT_FALSE(s.value("running").toBool());
  const QJsonObject settings = s.value("settings").toObject();
  EXPECT_EQ(settings.value("rate").toInt(), 8000);
  EXPECT_EQ(settings.value("mode").toString(), "BPSK31");
  EXPECT_EQ(settings.value("freq").toInt(), 1000);
  EXPECT_EQ(settings.value("shift").toInt(), 100);
  EXPECT_EQ(settings.value("callsign").toString(), "None");
  EXPECT_EQ(settings.value("card").toString(), "-1 Auto");
  EXPECT_EQ(settings.value("drive").toDouble(), 0.0);
  const QJsonArray channels = s.value("channels").toArray();
  ASSERT_EQ(channels.size(), 16);
  // Array position c holds channel c + 1, and the tones rise by the shift: channel 1 at 1000,
  // channel 16 at 1000 + 100 * 15 = 2500.
  for (int c = 0; c < 16; ++c) {
    const QJsonObject ch = channels[c].toObject();
    EXPECT_EQ(ch.value("n").toInt(), c + 1);
    EXPECT_EQ(ch.value("frequency").toInt(), 1000 + 100 * c);
    EXPECT_EQ(ch.value("status").toString(), "off");
    EXPECT_FALSE(ch.value("txOn").toBool());
    // A missing key would be undefined, not null, so the field has to be present even when nobody
    // is connected.
    EXPECT_TRUE(ch.value("remote").isNull());
    EXPECT_EQ(ch.value("onAir").toString(), "");
    EXPECT_TRUE(ch.value("write").toBool());
    EXPECT_EQ(ch.value("queued").toInt(), 0);
    EXPECT_TRUE(ch.value("mode").isString());
    EXPECT_TRUE(ch.value("current").isString());
    // The default of -1 tells a missing level from a real 0.0. The next check compares whole JSON
    // values for the same reason, since toBool() would also read a missing key as false.
    EXPECT_EQ(ch.value("level").toDouble(-1), 0.0);
    EXPECT_EQ(ch.value("rsid"), QJsonValue(false));
  }
  EXPECT_TRUE(s.value("master").toObject().value("lines").isArray());
  // A channel's own plan line: its level and RSID.
  ASSERT_TRUE(web.model().Plan().SetLine(2, ChannelPlan{MODE_QPSK63, 1450, -7.5, true}));
  // SetLine counts from 0, so its 2 is channel 3, found at array position 2 because the admin sees
  // all sixteen channels.
  const QJsonObject three = admin.Request("GET", "/api/status").Json().value("channels").toArray()[2].toObject();
  EXPECT_EQ(three.value("level").toDouble(), -7.5);
  EXPECT_EQ(three.value("rsid"), QJsonValue(true));
  EXPECT_TRUE(s.value("clock").isString());
  EXPECT_TRUE(s.value("peak").toObject().value("dbfs").isDouble());
  EXPECT_EQ(s.value("user").toObject().value("name").toString(), "admin");
  EXPECT_TRUE(s.value("user").toObject().value("admin").toBool());

  // Channels a user may not see are left out of the array, not marked, so its length depends on
  // the user: 4 for the viewer, 1 for the writer.
  const QJsonArray seen = web.SignedIn("viewer").Request("GET", "/api/status").Json().value("channels").toArray();
  ASSERT_EQ(seen.size(), 4);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(seen[c].toObject().value("n").toInt(), c + 1);
    EXPECT_FALSE(seen[c].toObject().value("write").toBool());
  }
  const QJsonArray one = web.SignedIn("writer").Request("GET", "/api/status").Json().value("channels").toArray();
  ASSERT_EQ(one.size(), 1);
  EXPECT_TRUE(one[0].toObject().value("write").toBool());
}

}  // namespace
}  // namespace tarnvik
