// Who reads what of the operator log on the web console, and the log lines of web actions.
#include <QJsonArray>
#include <QWebSocket>

#include "web/log_view.h"
#include "web_rig.h"

namespace tarnvik {
namespace {

// A log line and the channels it must be found to name. The texts count channels from 1 and the
// list from 0, so "Channel 5" stands beside {4}; an empty list means the line belongs to no
// channel.
struct NamedCase {
  const char* text;
  QList<int> channels;  // 0..15
};

// The forms the station's own log texts name channels in.
const NamedCase kNamed[] = {
    {"*Err Channel 5 backlog full - transmission of 2046 refused", {4}},
    {"RSID for channel 3 waited 12 s for the station's turn", {2}},
    {"*Err Run - channels 3 and 5 both at 1400 Hz", {2, 4}},
    {"Warning: channels 1, 2 and 16 are 30 Hz apart", {0, 1, 15}},
    {"Channel-2/NEWS.TXT", {1}},
    {"*Err TXFileWindowInput - Channel-12/a.txt: no such file - nothing sent", {11}},
    {"Login : 192.0.2.7 on Ch 4 ReadWrite", {3}},
    {"Failed [192.0.2.7] on Ch    9", {8}},
    {"TXFile-GLB_locked[7]", {6}},
    {"Accept from [192.0.2.7] on Port 6002", {2}},
    {"Error 98 in Creating Listening Socket Port 6015", {15}},
    {"$Stop=2", {1}},
    {"Timetable line 3: $start = 14", {13}},
    {"*ERROR - $MODE=6 BPSK63 1500: the channel is not ready", {5}},
    {"Web bob from ::1: channel 10 text, 3 characters: \"abc\"", {9}},
    {"Op terminate [::ffff:192.0.2.7] on channel 8", {7}},
    {"Run: 8000 Hz BPSK31, Freq 1000 Hz, Shift 100 Hz, drive 0.0 dB, telnet ports 6000-6015", {}},
    {"Delayed [192.0.2.7] 4 s", {}},
    {"$Time=12/18/2026 19:00:00", {}},
    {"Channel 17 is no channel, nor is channel 0", {}},
};

TEST(WebLogView, TheChannelsALineNames) {
  // 6000 is the telnet port of channel 1, and the ports after it follow the channels: "Port 6002"
  // is 6002 - 6000 = 2, the third channel. The range "6000-6015" in the Run line must still name
  // none.
  const LogView view(6000);
  for (const NamedCase& c : kNamed) {
    SCOPED_TRACE(c.text);
    // The whole lists are compared, so the order counts as well, and a channel found twice would
    // fail. Numbers outside 1 to 16 must be dropped, not wrapped or clamped.
    EXPECT_EQ(view.ChannelsNamed(c.text), c.channels);
  }
  // Without telnet no port is a channel's.
  EXPECT_TRUE(LogView(0).ChannelsNamed("Accept from [192.0.2.7] on Port 6002").isEmpty());
}

// A log line and what the viewer of channel 1 gets of it. The admin's result needs no field, being
// the text itself in every case.
struct ShownCase {
  const char* text;
  const char* shown;  // nullptr: not for the user
};

TEST(WebLogView, AViewerReadsTheirChannelsAndTheStationsLinesWithoutAnyAddress) {
  const LogView view(6000);
  // Bit 0 of the mask is channel 1. The admin below has an empty mask, so what lets an admin read
  // everything has to be the flag and not the channel rights.
  const WebUser viewer{"v", {}, 0x00000001u, false};  // channel 1 only
  const WebUser admin{"a", {}, 0, true};
  // The cases set three rules. One foreign channel hides the whole line, even if channel 1 is
  // named too. A line of channel 1 is shown with its address replaced. A line that names no
  // channel is shown if it holds no address and withheld if it does.
  const ShownCase cases[] = {
      {"Channel-1/NEWS.TXT", "Channel-1/NEWS.TXT"},
      {"Channel-2/NEWS.TXT", nullptr},
      {"*Err Run - channels 1 and 2 both at 1400 Hz", nullptr},
      {"Login : 192.0.2.7 on Ch 1 ReadWrite", "Login : (address hidden) on Ch 1 ReadWrite"},
      {"Accept from [2001:db8::7] on Port 6000", "Accept from [(address hidden)] on Port 6000"},
      {"Op terminate [::ffff:192.0.2.7] on channel 1", "Op terminate [(address hidden)] on channel 1"},
      {"Web login bob from 127.0.0.1", nullptr},
      {"BadHost Disconnect 192.0.2.9", nullptr},
      {"Web login failed for x from fe80::1%eth0", nullptr},
      {"Stop: 8000 Hz BPSK31, Freq 1000 Hz", "Stop: 8000 Hz BPSK31, Freq 1000 Hz"},
      {"Timetable line 2: at 19:00:00 $Start=1", "Timetable line 2: at 19:00:00 $Start=1"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<QString> shown = view.For(viewer, c.text);
    // Whether there is a result is compared first; the texts are compared just when both exist, so
    // a wrong nullopt is reported here and never dereferenced.
    EXPECT_EQ(shown.has_value(), c.shown != nullptr);
    if (shown && c.shown) {
      EXPECT_EQ(*shown, c.shown);
    }
    EXPECT_EQ(view.For(admin, c.text), std::optional<QString>(c.text));
  }
}

// Every action on the console reaches the operator log with the user's name.
TEST(WebAudit, EveryActionIsLoggedWithTheUsersName) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  WebClient writer = web.SignedIn("writer");
  ASSERT_EQ(admin.Request("POST", "/api/run").status, 200);
  // The answer to Run comes before the channels are set up, and the writer's requests below need
  // channel 1, index 0 here, to be ready.
  ASSERT_TRUE(Until([&] { return web.station().ChannelControls()[0].Available(); }));
  // 7 characters and 100 more make the 107 the log line must state. The log quotes the first 60 of
  // them: "CQ CQ", a blank each for CR and LF, then 53 of the x, and "..." for the rest.
  const QByteArray longText = QByteArray("CQ CQ\r\n") + QByteArray(100, 'x');
  const QList<QPair<QByteArray, QByteArray>> actions = {
      {"POST /api/channels/1/on", {}},
      {"POST /api/channels/1/text", R"({"text":"QRZ?"})"},
      {"POST /api/channels/1/text", QJsonDocument(QJsonObject{{"text", QString(longText)}}).toJson()},
      {"PUT /api/channels/1/current", R"({"entry":"NEWS.TXT"})"},
      {"POST /api/channels/1/off", {}},
  };
  for (const auto& [what, body] : actions) {
    const QList<QByteArray> parts = what.split(' ');
    EXPECT_EQ(writer.Request(parts[0], parts[1], body).status, 200) << what.toStdString();
  }
  // The count before the addition is the index of the line added next, counted from 0: with 3
  // lines there, the new one is number 3. The DELETE below relies on this, and the text in its log
  // line proves that the right one went.
  const int view = static_cast<int>(web.model().Master().View().size());
  ASSERT_EQ(admin.Request("POST", "/api/master/lines", R"({"line":"$Wait=7"})").status, 200);
  ASSERT_EQ(admin.Request("DELETE", "/api/master/lines/" + QByteArray::number(view)).status, 200);
  ASSERT_EQ(admin.Request("POST", "/api/master/enable", R"({"enabled":false})").status, 200);
  ASSERT_EQ(admin.Request("POST", "/api/master/reload").status, 200);
  ASSERT_EQ(admin.Request("POST", "/api/stop").status, 200);
  ASSERT_TRUE(Until([&] { return !web.station().Running(); }));

  const QString w = "Web writer from 127.0.0.1: ";
  const QString a = "Web admin from 127.0.0.1: ";
  const QStringList expected = {
      a + "Run",
      w + "channel 1 on",
      w + "channel 1 text, 4 characters: \"QRZ?\"",
      w + "channel 1 text, 107 characters: \"CQ CQ  " + QString(53, 'x') + "...\"",
      w + "channel 1 entry NEWS.TXT",
      w + "channel 1 off",
      a + "master line added: $Wait=7",
      a + "master line " + QString::number(view) + " deleted: $Wait=7",
      a + "master list disabled",
      a + "master list reloaded from Master.lst",
      a + "Stop",
  };
  const QStringList recent = web.station().Log().Recent();
  qsizetype from = 0;
  for (const QString& line : expected) {
    // Each search starts at the previous hit, which checks the order but allows other lines in
    // between. Comparing the end of the line from "> " on leaves out whatever prefix the log puts
    // before the text.
    const auto at = std::find_if(recent.begin() + from, recent.end(), [&](const QString& l) { return l.endsWith("> " + line); });
    ASSERT_NE(at, recent.end()) << line.toStdString() << " in order in\n" << recent.join('\n').toStdString();
    // The next search begins on the found line itself, so two equal lines in a row in expected
    // would both match one log line. Keep neighbours different.
    from = at - recent.begin();
  }
}

// A user who may view channel 1 only reads nothing of channel 2 and no address, over the
// API and the events socket alike; an admin reads every line.
TEST(WebAudit, AViewerOfChannelOneReadsNoLineOfChannelTwoNorAnybodysAddress) {
  WebRig web;
  WebClient admin = web.SignedIn("admin");
  WebClient writer = web.SignedIn("writer");  // channel 1
  QWebSocket socket;
  QStringList pushed;
  QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& m) {
    const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
    // Status and other messages come over the same socket; only the log lines matter here.
    if (o.value("type") == "log") pushed << o.value("line").toObject().value("text").toString();
  });
  QNetworkRequest request(QUrl(QString("ws://127.0.0.1:%1/api/events").arg(writer.port)));
  request.setRawHeader("Cookie", writer.cookie);
  socket.open(request);
  // The lines below must not be written before the server counts this client, or it could miss
  // them.
  ASSERT_TRUE(Until([&] { return web.web().Events().Count() == 1; }));

  // "the last line" names no channel and no address, so the writer is sure to get it. Written
  // last, it shows on arrival that the lines before it have been sent or withheld.
  const QStringList written = {
      "Login : 192.0.2.7 on Ch 2 ReadWrite", "Channel-2/NEWS.TXT", "Channel-1/NEWS.TXT",
      "Login : 192.0.2.8 on Ch 1 ReadOnly", "*Err Channel 2 backlog full - transmission of 9 refused",
      "Delayed [192.0.2.9] 4 s", "the last line"};
  for (const QString& line : written) web.station().Log().WriteLog(line.toLatin1());
  ASSERT_TRUE(Until([&] { return pushed.contains("the last line"); }));
  ASSERT_EQ(writer.Request("POST", "/api/logout").status, 200);  // logged, by name and address
  const QStringList api = [&] {
    QStringList out;
    // The logout ended the first session, so reading the log over the API takes a new one.
    WebClient again = web.SignedIn("writer");
    for (const QJsonValue& v : again.Request("GET", "/api/log").Json().value("lines").toArray())
      out << v.toObject().value("text").toString();
    return out;
  }();
  for (const QStringList& read : {pushed, api}) {
    SCOPED_TRACE(read.join('\n').toStdString());
    EXPECT_TRUE(read.contains("Channel-1/NEWS.TXT"));
    EXPECT_TRUE(read.contains("Login : (address hidden) on Ch 1 ReadOnly"));
    for (const QString& line : read) {
      EXPECT_FALSE(line.contains("192.0.2.") || line.contains("127.0.0.1")) << line.toStdString();
      // {0} is channel 1 alone. A line naming channels 1 and 2 would give {0, 1} and fail,
      // although channel 1 is the writer's.
      EXPECT_TRUE(LogView(0).ChannelsNamed(line).isEmpty() || LogView(0).ChannelsNamed(line) == QList<int>{0})
          << line.toStdString();
    }
  }
  EXPECT_FALSE(api.contains("Channel-2/NEWS.TXT"));
  QStringList all;
  for (const QJsonValue& v : admin.Request("GET", "/api/log").Json().value("lines").toArray())
    all << v.toObject().value("text").toString();
  // The admin reads the same lines unchanged, addresses included, which shows that what the writer
  // lacks was withheld and not lost.
  for (const QString& line : written) EXPECT_TRUE(all.contains(line)) << line.toStdString();
  EXPECT_TRUE(all.contains("Web logout writer from 127.0.0.1"));
}

}  // namespace
}  // namespace tarnvik
