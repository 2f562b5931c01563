// Channel writes and the admin routes through the API, on a running station.
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

#include "web_rig.h"

namespace tarnvik {
namespace {

// Looks a channel up by its number, not its array position, because the list leaves out channels
// hidden from the user. An absent channel gives an empty object, whose fields read as an empty
// string, 0 or false.
QJsonObject ChannelOf(const HttpReply& status, int n) {
  for (const QJsonValue& v : status.Json().value("channels").toArray())
    if (v.toObject().value("n").toInt() == n) return v.toObject();
  return {};
}

// The station is never run here, and the expected codes show the order of the checks. A channel
// that is hidden or does not exist gives 404, so the viewer's channel 5 looks no different from
// channel 17. Then a missing write bit gives 403, then a bad body 400, and only then a stopped
// station 409: the writer's body with the wrong key gets 400 although nothing runs. Channel
// numbers have one spelling, so 01 is not channel 1.
TEST(WebRights, WritesNeedTheChannelsWriteBitAndAdminRoutesTheAdmin) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  WebClient viewer = web.SignedIn("viewer");
  WebClient writer = web.SignedIn("writer");
  struct Case {
    const WebClient* who;
    const char* method;
    const char* path;
    const char* body;
    int status;
  } stopped[] = {
      {&viewer, "POST", "/api/channels/1/on", "", 403},
      {&viewer, "POST", "/api/channels/1/text", R"({"text":"x"})", 403},
      {&viewer, "PUT", "/api/channels/1/current", R"({"entry":"NEWS.TXT"})", 403},
      {&viewer, "POST", "/api/channels/5/on", "", 404},  // hidden
      {&writer, "POST", "/api/channels/2/on", "", 404},
      {&writer, "POST", "/api/channels/17/on", "", 404},
      {&writer, "POST", "/api/channels/0/on", "", 404},
      {&writer, "POST", "/api/channels/01/on", "", 404},
      {&writer, "POST", "/api/channels/1/sideways", "", 404},
      {&writer, "POST", "/api/channels/1/on", "", 409},  // not running
      {&writer, "POST", "/api/channels/1/text", R"({"text":"x"})", 409},
      {&writer, "POST", "/api/channels/1/text", R"({"txt":"x"})", 400},
      {&writer, "PUT", "/api/channels/1/current", R"({"entry":"../../etc/passwd"})", 400},
      {&writer, "PUT", "/api/channels/1/current", R"({"entry":"NEWS.TXT"})", 200},
      {&writer, "PUT", "/api/channels/1/current", R"({"entry":"NOPE.TXT"})", 400},
      {&writer, "POST", "/api/run", "", 403},
      {&viewer, "POST", "/api/stop", "", 403},
      {&writer, "POST", "/api/master/enable", R"({"enabled":false})", 403},
      {&viewer, "POST", "/api/master/lines", R"({"line":"$Wait=5"})", 403},
      {&writer, "DELETE", "/api/master/lines/0", "", 403},
      {&viewer, "POST", "/api/master/reload", "", 403},
      {&admin, "POST", "/api/stop", "", 409},
      {&admin, "DELETE", "/api/master/lines/999", "", 404},
      {&admin, "POST", "/api/master/enable", R"({"enabled":"yes"})", 400},
  };
  // The rows run in order on one station and their effects stay. The accepted NEWS.TXT is followed
  // by a refused NOPE.TXT, and the check after the loop shows that the refusal did not disturb the
  // earlier choice.
  for (const Case& k : stopped) {
    SCOPED_TRACE(std::string(k.method) + " " + k.path);
    const HttpReply r = k.who->Request(k.method, k.path, k.body);
    EXPECT_EQ(r.status, k.status) << r.body.toStdString();
    EXPECT_EQ(r.Header("content-type"), "application/json");
  }
  EXPECT_EQ(ChannelOf(writer.Request("GET", "/api/status"), 1).value("current").toString(), "NEWS.TXT");
}

// An entry that was neither in the program nor a file of the channel's folder was taken:
// the channel then sent its header every 1.5 s with no file. It is refused, with why.
TEST(WebRights, AnEntryThatIsNoFileOfTheChannelIsRefusedWithWhy) {
  WebRig web;
  WebClient writer = web.SignedIn("writer");
  // A directory named like a text file, so a test for mere existence would let it through. Folder
  // index 0 is the one the messages call Channel-1.
  QDir(web.rig.files.ChannelFolder(0)).mkdir("FOLDER.TXT");
  const struct {
    const char* entry;
    const char* error;
  } cases[] = {
      {"NOPE.TXT", "NOPE.TXT in Channel-1: no such file"},
      {"FOLDER.TXT", "FOLDER.TXT in Channel-1: a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const HttpReply r = writer.Request("PUT", "/api/channels/1/current", "{\"entry\":\"" + QByteArray(c.entry) + "\"}");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.Json().value("error").toString(), c.error);
  }
  // Neither refusal may leave its entry behind as the current one.
  EXPECT_EQ(ChannelOf(writer.Request("GET", "/api/status"), 1).value("current").toString(), "");
  // An entry of the program is taken as it is; the schedule then says if it cannot be sent.
  web.station().Programs()[0].Load({"GONE.TXT"});
  // GONE.TXT was never written to the folder; being in the program that was just loaded is enough
  // to have it accepted.
  EXPECT_EQ(writer.Request("PUT", "/api/channels/1/current", R"({"entry":"GONE.TXT"})").status, 200);
}

TEST(WebControl, RunSwitchOnSendTextAndSeeItOnTheAirThenStop) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  WebClient writer = web.SignedIn("writer");
  const HttpReply run = admin.Request("POST", "/api/run");
  // On failure the message adds the station's recent log, which can tell more than the status
  // code.
  ASSERT_EQ(run.status, 200) << run.body.toStdString() << web.station().Log().Recent().join("\n").toStdString();
  ASSERT_TRUE(web.station().Running());
  EXPECT_TRUE(admin.Request("GET", "/api/status").Json().value("running").toBool());

  const HttpReply on = writer.Request("POST", "/api/channels/1/on");
  // The switch answers with the channel's new state, in the same fields as the status list, so a
  // page can update its row without asking again.
  ASSERT_EQ(on.status, 200);
  EXPECT_TRUE(on.Json().value("txOn").toBool());
  EXPECT_EQ(on.Json().value("n").toInt(), 1);
  EXPECT_TRUE(web.LogHas("Web writer from 127.0.0.1: channel 1 on"));
  // The engine sets its channels up on its own thread, a moment after Run.
  ASSERT_TRUE(Until([&] { return web.station().ChannelControls()[0].Available(); }));
  // With macros off, ^C goes out as the two characters typed, and the wait below looks for exactly
  // those.
  ASSERT_EQ(writer.Request("POST", "/api/channels/1/text", R"({"text":"CQ WEB DE ^C","macros":false})").status, 200);
  // The transmit echo, as telnet users see it, reaches the channel's onAir.
  EXPECT_TRUE(Until([&] {
    // The echo grows only as characters are transmitted, so this polls the status with a limit far
    // above what an ordinary request needs.
    return ChannelOf(writer.Request("GET", "/api/status"), 1).value("onAir").toString().contains("CQ WEB DE ^C");
  }, 60000));
  // With macros the call sign takes the macro's place.
  ASSERT_EQ(writer.Request("POST", "/api/channels/1/text", R"({"text":" QRZ ^C","macros":true})").status, 200);
  // The rig's call sign is the default None, which goes on the air in capitals, so " QRZ ^C" shows
  // up as " QRZ NONE".
  EXPECT_TRUE(Until([&] {
    return ChannelOf(writer.Request("GET", "/api/status"), 1).value("onAir").toString().contains("QRZ NONE");
  }, 60000));
  // onAir is a short window of at most 80 characters, not a full record of the transmission, so a
  // wait for older text could miss it.
  const QString air = ChannelOf(writer.Request("GET", "/api/status"), 1).value("onAir").toString();
  EXPECT_LE(air.size(), 80);

  const HttpReply off = writer.Request("POST", "/api/channels/1/off");
  ASSERT_EQ(off.status, 200);
  EXPECT_FALSE(off.Json().value("txOn").toBool());
  ASSERT_EQ(admin.Request("POST", "/api/stop").status, 200);
  // Stop is answered before the engine has ended; the station counts as stopped only once
  // Running() turns false, which has to be waited for.
  EXPECT_TRUE(Until([&] { return !web.station().Running(); }));
  EXPECT_FALSE(admin.Request("GET", "/api/status").Json().value("running").toBool());
}

// What docs/api.md says of the status: the clock as the window shows it, with the
// seconds a master wait still holds; queued in characters, not schedule entries.
TEST(WebControl, TheStatusClockAndQueueAreAsTheApiDescribesThem) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  // The line is added and the master switched on before the run, so the script meets the wait as
  // soon as it starts.
  ASSERT_EQ(admin.Request("POST", "/api/master/lines", R"({"line":"$Wait=66"})").status, 200);
  ASSERT_EQ(admin.Request("POST", "/api/master/enable", R"({"enabled":true})").status, 200);
  ASSERT_EQ(admin.Request("POST", "/api/run").status, 200);
  ASSERT_TRUE(Until([&] { return web.station().ChannelControls()[0].Available(); }));
  web.rig.clock.Advance(1000);
  // One second after the run the script has not reached its wait yet, so the clock stands alone,
  // without the wait suffix.
  EXPECT_EQ(admin.Request("GET", "/api/status").Json().value("clock").toString(), "Fri Dec 18 09:30:01 2026");
  // The script starts after its wait for the schedules to load; then $Wait=66 holds it.
  for (int s = 0; s < 11; ++s) web.rig.clock.Advance(1000);
  const QString held = admin.Request("GET", "/api/status").Json().value("clock").toString();
  // Eleven more seconds bring the time to 09:30:12. The pattern is anchored at both ends, so the
  // three spaces and the closing s are part of what is promised.
  const QRegularExpressionMatch wait = QRegularExpression("^Fri Dec 18 09:30:12 2026   wait (\\d+) s$").match(held);
  ASSERT_TRUE(wait.hasMatch()) << held.toStdString();
  // Twelve seconds have passed since the run. Had the wait begun at once, 66 - 12 = 54 would be
  // left, so above 50 holds whenever it began, and it can never show more than the full 66.
  EXPECT_GT(wait.captured(1).toInt(), 50);
  EXPECT_LE(wait.captured(1).toInt(), 66);

  const QByteArray text(300, 'x');
  // The body has no macros key: the field may be left out.
  ASSERT_EQ(admin.Request("POST", "/api/channels/2/text", "{\"text\":\"" + text + "\"}").status, 200);
  const int queued = ChannelOf(admin.Request("GET", "/api/status"), 2).value("queued").toInt();
  // Far more than the one entry it is, at most the text and what opens it.
  EXPECT_GT(queued, 250);
  // Counting entries would give 1. The lower bound of 250 leaves room for characters that have
  // already left the queue, and the upper one allows 40 characters on top of the 300 typed.
  EXPECT_LE(queued, 300 + 40);
  ASSERT_EQ(admin.Request("POST", "/api/stop").status, 200);
  EXPECT_TRUE(Until([&] { return !web.station().Running(); }));
}

// The card is never really taken away: the test reports its loss and its return straight to the
// model, and a user without admin rights reads the resulting state.
TEST(WebControl, TheStatusSaysWhatTheStationDoesAndWhenItWaitsForItsCard) {
  WebRig web;
  WebClient viewer = web.SignedIn("viewer");
  EXPECT_EQ(viewer.Request("GET", "/api/status").Json().value("state").toString(), "Stopped");
  web.station().OnRun();
  ASSERT_TRUE(web.station().Running());
  // Waiting for the engine's channels first keeps its start-up from overlapping with the card
  // events reported below.
  ASSERT_TRUE(Until([&] { return web.station().ChannelControls()[0].Available(); }));
  EXPECT_EQ(viewer.Request("GET", "/api/status").Json().value("state").toString(), "Running");
  // Running without its card: still running (Stop, text taken), nothing on the air.
  web.model().CardLost(web.station().Core().Clock().Now());
  // The two fields part here: running stays true through the wait for the card, and only the state
  // text tells that nothing is being sent.
  const QJsonObject away = viewer.Request("GET", "/api/status").Json();
  EXPECT_TRUE(away.value("running").toBool());
  EXPECT_EQ(away.value("state").toString(), "Waiting for the sound card");
  web.model().CardWaitEnded(web.station().Core().Clock().Now(), true);
  EXPECT_EQ(viewer.Request("GET", "/api/status").Json().value("state").toString(), "Running");
  web.station().OnStop();
  // OnStop returns before the engine has ended, so the state is read only after Running() has
  // turned false.
  EXPECT_TRUE(Until([&] { return !web.station().Running(); }));
  EXPECT_EQ(viewer.Request("GET", "/api/status").Json().value("state").toString(), "Stopped");
}

TEST(WebControl, TheMasterList) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  // The list need not start empty, so sizes are compared with this count. It is also the index,
  // counted from 0, of the line added next.
  const int before = static_cast<int>(web.model().Master().View().size());
  HttpReply r = admin.Request("POST", "/api/master/lines", R"({"line":"$Wait=7"})");
  ASSERT_EQ(r.status, 200);
  QJsonArray lines = r.Json().value("lines").toArray();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.last().toString(), "$Wait=7");
  r = admin.Request("POST", "/api/master/enable", R"({"enabled":false})");
  EXPECT_EQ(r.status, 200);
  EXPECT_FALSE(r.Json().value("enabled").toBool());
  // The reply alone would not prove the change; the model itself has to be switched off.
  EXPECT_FALSE(web.model().MasterEnabled());
  EXPECT_FALSE(r.Json().contains("caption")) << "the box's state is its check, not its caption";
  // The line named with the index is the one deleted, or none when the index moved on.
  const QByteArray added = "/api/master/lines/" + QByteArray::number(before);
  // The index is right but the text is not, as when another user changed the list in between. It
  // answers 409 and nothing is deleted.
  EXPECT_EQ(admin.Request("DELETE", added, R"({"line":"$Wait=8"})").status, 409);
  EXPECT_EQ(web.model().Master().View().size(), before + 1);
  EXPECT_EQ(admin.Request("DELETE", added, R"({"line":7})").status, 400);
  // Index and text agree now, so the line goes, and the reply carries the shortened list.
  r = admin.Request("DELETE", added, R"({"line":"$Wait=7"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Json().value("lines").toArray().size(), before);
  EXPECT_EQ(admin.Request("POST", "/api/master/lines", "{\"line\":\"\"}").status, 400);
  // A line break would save as two lines and run its first part only.
  for (const char* broken : {R"({"line":"$Start=1\n$Stop=2"})", R"({"line":"$Start=1\r$Stop=2"})",
                             R"({"line":"$Wait=7\r\n"})"}) {
    SCOPED_TRACE(broken);
    // In the raw literals the backslashes stay, so the break travels as a JSON escape and exists
    // only after parsing; the check has to look at the decoded text. The third body shows that a
    // break at the very end is refused too, not trimmed off.
    r = admin.Request("POST", "/api/master/lines", broken);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.Json().value("error").toString(), "a master line holds no line break");
  }
  // The empty line and the three broken ones left nothing in the list.
  EXPECT_EQ(web.model().Master().View().size(), before);
  EXPECT_EQ(admin.Request("POST", "/api/master/reload").status, 200);
}

TEST(WebLog, LinesSinceASequenceNumber) {
  WebRig web;
  WebClient c = web.SignedIn("viewer");
  // The markup must come back unchanged: the log route returns text as it was written, so whoever
  // displays it has to treat it as text and not as HTML.
  web.station().Log().WriteLog("first <img src=x onerror=alert(1)>");
  web.station().Log().WriteLog("second");
  const QJsonObject all = c.Request("GET", "/api/log").Json();
  const QJsonArray lines = all.value("lines").toArray();
  // The station may have logged lines of its own, such as the login, so the test looks at the last
  // two instead of expecting exactly two.
  ASSERT_GE(lines.size(), 2);
  const QJsonObject last = lines.last().toObject();
  EXPECT_EQ(last.value("text").toString(), "second");
  EXPECT_EQ(lines[lines.size() - 2].toObject().value("text").toString(), "first <img src=x onerror=alert(1)>");
  EXPECT_EQ(last.value("time").toString().size(), 8);
  // next is the number of the last line delivered, not one past it, because since leaves out the
  // line it names.
  EXPECT_EQ(all.value("next").toInt(), last.value("seq").toInt());
  const qint64 seq = last.value("seq").toInteger();
  const QJsonObject none = c.Request("GET", "/api/log?since=" + QByteArray::number(seq)).Json();
  EXPECT_TRUE(none.value("lines").toArray().isEmpty());
  // With nothing new, next stays at the number that was asked for, so a page can pass it on again
  // and again without losing its place.
  EXPECT_EQ(none.value("next").toInteger(), seq);
  web.station().Log().WriteLog("third");
  const QJsonArray more = c.Request("GET", "/api/log?since=" + QByteArray::number(seq)).Json().value("lines").toArray();
  // Exactly one line also means that the log requests in between wrote none themselves.
  ASSERT_EQ(more.size(), 1);
  EXPECT_EQ(more[0].toObject().value("text").toString(), "third");
  // A value that is no number is an error, not read as 0, which would send the whole log again.
  EXPECT_EQ(c.Request("GET", "/api/log?since=abc").status, 400);
}

TEST(WebLimits, BodiesOverOneMebibyteAndOddRequests) {
  WebRig web;
  const quint16 port = web.web().Port();
  const QByteArray head = "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  // Refused at the head: the body is never read.
  HttpReply r = RawHttp(port, head + "Content-Length: 1048577\r\n\r\n{");
  // The announced length is 1024 * 1024 + 1, one byte over the limit, but only a single byte of
  // body follows. The answer has to come without waiting for the rest.
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.Header("content-type"), "application/json");
  EXPECT_EQ(r.Header("x-content-type-options"), "nosniff");
  EXPECT_TRUE(r.Json().value("error").isString());
  r = RawHttp(port, head + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n0\r\n\r\n");
  // Chunked bodies are refused outright, even this tiny well-formed one: a chunked request
  // announces no total length that could be checked at the head.
  EXPECT_EQ(r.status, 400);
  r = RawHttp(port, "NONSENSE\r\n\r\n");
  EXPECT_EQ(r.status, 400);
  r = RawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(20000, 'a') + "\r\n\r\n");
  EXPECT_EQ(r.status, 400);
  // Exactly 1 MiB is taken (and is no login).
  const QByteArray big(1024 * 1024, ' ');
  // The body is all spaces, so it cannot parse as JSON. Getting 400 and not 413 shows that it
  // passed the size limit and reached the login route.
  r = RawHttp(port, head + "Content-Length: " + QByteArray::number(big.size()) + "\r\n\r\n" + big);
  EXPECT_EQ(r.status, 400);
}

// Each block builds its own station. One that may not or cannot open its web console keeps running
// without it: Web() is null and the log says why.
TEST(WebListen, PlainHttpStaysOnLoopbackUnlessInsecure) {
  {
    WebRig web([](StationOptions& o) { o.webAddress = "0.0.0.0:0"; });
    EXPECT_EQ(web.station().Web(), nullptr);
    EXPECT_TRUE(web.LogHas("*Err Web console: plain HTTP listens on loopback addresses only"));
    // The operator sees the refusal in one message box besides the log line.
    EXPECT_EQ(web.rig.boxes.size(), 1);
  }
  {
    // The same address as before; only webInsecure differs, so that option alone lifts the
    // refusal.
    WebRig web([](StationOptions& o) {
      o.webAddress = "0.0.0.0:0";
      o.webInsecure = true;
    });
    ASSERT_NE(web.station().Web(), nullptr);
    EXPECT_TRUE(web.LogHas("(plain HTTP on the network as --web-insecure asks"));
    EXPECT_EQ(web.Client().Request("GET", "/").status, 200);
  }
  {
    WebRig web;
    EXPECT_TRUE(web.LogHas("Web console on http://127.0.0.1:"));
    EXPECT_TRUE(web.LogHas("plain HTTP, this machine only"));
    // A second station on the same port cannot listen: a line, not a crash.
    const quint16 port = web.web().Port();
    // The first station stays alive in this block and keeps the port taken while the second one
    // tries it.
    WebRig second([port](StationOptions& o) { o.webAddress = "127.0.0.1:" + std::to_string(port); });
    EXPECT_EQ(second.station().Web(), nullptr);
    EXPECT_TRUE(second.LogHas("*Err Web console cannot listen on 127.0.0.1 port " + QString::number(port)));
  }
  {
    WebRig web([](StationOptions& o) {
      o.webCert = "missing.pem";
      o.webKey = "missing.key";
    });
    // Once a certificate is configured, failing to read it stops the console altogether; it does
    // not fall back to plain HTTP, not even on loopback.
    EXPECT_EQ(web.station().Web(), nullptr);
    EXPECT_TRUE(web.LogHas("*Err Web console: cannot read the certificate missing.pem - not started"));
  }
}

}  // namespace
}  // namespace tarnvik
