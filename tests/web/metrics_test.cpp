// The station's figures for Prometheus: scraped over real sockets on a live station, from
// the metrics listener and from the web console, and read back as the text format.
#include <QNetworkInterface>
#include <QTcpServer>
#include <QWebSocket>

#include "remote/remote_sessions.h"
#include "signal/channel_queue.h"
#include "signal/operator_settings.h"
#include "web/metrics_endpoint.h"
#include "web/station_metrics.h"
#include "web_rig.h"

namespace tarnvik {
namespace {

// One scrape as the text format says it: every sample by its name and labels, every
// family's type.
struct Scrape {
  int status = 0;
  QByteArray contentType;
  QMap<QString, double> samples;  // "name" or "name{channel=\"3\"}"
  QMap<QString, QString> types;   // family name: "counter", "gauge"

  bool Has(const QString& name, int channel = 0) const { return samples.contains(Key(name, channel)); }
  double operator()(const QString& name, int channel = 0) const { return samples.value(Key(name, channel), -1e300); }
  static QString Key(const QString& name, int channel) {
    return channel == 0 ? name : QString("%1{channel=\"%2\"}").arg(name).arg(channel);
  }
};

Scrape Parse(const HttpReply& reply) {
  Scrape s;
  s.status = reply.status;
  s.contentType = reply.Header("content-type");
  if (s.status != 200) return s;
  for (const QByteArray& raw : reply.body.split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty()) continue;
    if (line.startsWith("# TYPE ")) {
      const QStringList words = line.split(' ');
      if (words.size() == 4) s.types.insert(words[2], words[3]);
      continue;
    }
    if (line.startsWith('#')) continue;
    const qsizetype space = line.lastIndexOf(' ');
    bool ok = false;
    const double value = line.mid(space + 1).toDouble(&ok);
    EXPECT_TRUE(space > 0 && ok) << "not a sample: " << line.toStdString();
    s.samples.insert(line.left(space), value);
  }
  return s;
}

Scrape Get(quint16 port, const QByteArray& path = "/metrics", const QByteArray& extra = {},
           const QHostAddress& host = QHostAddress(QHostAddress::LocalHost)) {
  return Parse(RawHttp(port, "GET " + path + " HTTP/1.1\r\nHost: station\r\n" + extra + "\r\n", false, host));
}

const char* const kChannelGauges[] = {"tarnvik_channel_on", "tarnvik_channel_status", "tarnvik_channel_queue_characters",
                                      "tarnvik_channel_backlog_bytes", "tarnvik_channel_level_dbfs"};
const char* const kChannelCounters[] = {"tarnvik_channel_characters_sent_total", "tarnvik_channel_files_sent_total",
                                        "tarnvik_channel_rsid_bursts_total"};
const char* const kStationGauges[] = {"tarnvik_engine_running", "tarnvik_web_clients", "tarnvik_peak_dbfs", "tarnvik_card_away"};
const char* const kStationCounters[] = {
    "tarnvik_engine_blocks_total",       "tarnvik_card_reopens_total", "tarnvik_card_off_air_seconds_total",       "tarnvik_underflows_total",
    "tarnvik_clipped_blocks_total",      "tarnvik_telnet_logins_total",      "tarnvik_telnet_login_failures_total",
    "tarnvik_telnet_bans_total",         "tarnvik_web_logins_total",         "tarnvik_web_login_failures_total"};

// Every series there is, with its type, and nothing else.
void ExpectEverySeries(const Scrape& s) {
  int expected = 0;
  for (const char* name : kChannelGauges) {
    EXPECT_EQ(s.types.value(name), "gauge") << name;
    for (int c = 1; c <= 16; ++c) EXPECT_TRUE(s.Has(name, c)) << name << " " << c;
    expected += 16;
  }
  for (const char* name : kChannelCounters) {
    EXPECT_EQ(s.types.value(name), "counter") << name;
    for (int c = 1; c <= 16; ++c) EXPECT_TRUE(s.Has(name, c)) << name << " " << c;
    expected += 16;
  }
  for (const char* name : kStationGauges) {
    EXPECT_EQ(s.types.value(name), "gauge") << name;
    EXPECT_TRUE(s.Has(name)) << name;
    ++expected;
  }
  for (const char* name : kStationCounters) {
    EXPECT_EQ(s.types.value(name), "counter") << name;
    EXPECT_TRUE(s.Has(name)) << name;
    ++expected;
  }
  EXPECT_EQ(s.samples.size(), expected);
}

// Runs the event loop until a scrape satisfies done; the last scrape.
Scrape ScrapeUntil(quint16 port, const std::function<bool(const Scrape&)>& done, const std::function<void()>& step = {}) {
  Scrape s;
  Until([&] {
    if (step) step();
    s = Get(port);
    return done(s);
  }, 60000);
  return s;
}

// A remote caller's connection as the session sees it: what it is sent is dropped.
struct Caller : RemoteTransport {
  explicit Caller(QByteArray peer) : peer(std::move(peer)) {}
  qint64 Write(const char*, qsizetype length, int&) override { return length; }
  bool OverBound(qsizetype) const override { return false; }
  QByteArray PeerAddress() const override { return peer; }
  void HideTyping(bool) override {}
  void Close(bool) override {}
  QByteArray peer;
};

// A live station with the metrics listener on 127.0.0.1 and no web console.
struct MetricsRig {
  explicit MetricsRig(const std::function<void(StationRig&, StationOptions&)>& adjust = {}) {
    StationOptions options;
    options.metricsAddress = "127.0.0.1:0";
    options.telnetPortBase = 0;
    if (adjust) adjust(rig, options);
    rig.station->Initialise(options);
  }
  StationAssembly& station() { return *rig.station; }
  quint16 Port() { return rig.station->MetricsPort(); }
  void RunUntilReady() {
    rig.station->OnRun();
    ASSERT_TRUE(Until([&] { return station().ChannelControls()[15].Available(); }));
  }
  bool LogHas(const QString& text) {
    for (const QString& line : rig.station->Log().Recent())
      if (line.contains(text)) return true;
    return false;
  }
  StationRig rig;
};

// What the station does is what the series say: text sent on a channel counts its
// characters and its RSID burst there, a schedule's file counts as a file, a long text
// fills the queue and the backlog, the logins count, and the engine runs from Run to Stop.
TEST(StationMetricsScrape, TheSeriesFollowWhatTheStationDoes) {
  Caller listener("192.0.2.1"), hostile("192.0.2.66");
  MetricsRig m([](StationRig& rig, StationOptions&) {
    rig.WriteFile("ChannelPlan.ini", "3 BPSK31 1200 0 on\n");
    rig.WriteFile("Master.lst", "$Start=2\n");
    rig.WriteFile("Channel-2/schedule.lst", "NEWS.TXT\n");
    rig.WriteFile("Channel-2/header.txt", "");
    rig.WriteFile("Channel-2/NEWS.TXT", "news");
    rig.WriteFile("PASSWORD.ini", "goodcode 0x10\n");
  });
  ASSERT_NE(m.Port(), 0);
  EXPECT_TRUE(m.LogHas("Metrics on http://127.0.0.1:" + QString::number(m.Port()) +
                       "/metrics (callers on this machine only: no --metrics-token-file)"));
  const Scrape before = Get(m.Port());
  EXPECT_EQ(before.status, 200);
  EXPECT_EQ(before.contentType, "text/plain; version=0.0.4; charset=utf-8");
  ExpectEverySeries(before);
  EXPECT_EQ(before("tarnvik_engine_running"), 0);
  for (const auto& [key, value] : before.samples.asKeyValueRange()) {
    if (key.endsWith("_total") || key.contains("_total{")) {
      EXPECT_EQ(value, 0) << key.toStdString();
    }
  }
  EXPECT_EQ(before("tarnvik_peak_dbfs"), StationMetrics::kFloorDbfs);

  m.rig.Model().SetMasterEnabled(true);
  m.RunUntilReady();
  const QByteArray text = "CQ CQ DE N0CALL";
  RemoteWriter writer;
  ASSERT_TRUE(m.station().Remote().Text().Send(writer, 2, text, false));
  ASSERT_TRUE(m.station().ChannelControls()[3].SendText(std::string(ChannelQueue::kCapacity + 5000, 'x')));
  const Scrape filled = Get(m.Port());
  EXPECT_GT(filled("tarnvik_channel_backlog_bytes", 4), 0);
  EXPECT_LE(filled("tarnvik_channel_backlog_bytes", 4), 5000 + 16);
  EXPECT_LE(filled("tarnvik_channel_queue_characters", 4), static_cast<double>(ChannelQueue::kCapacity));
  EXPECT_GT(filled("tarnvik_channel_queue_characters", 4), static_cast<double>(ChannelQueue::kCapacity) - 2000);

  // Telnet callers on channel 5: a listener's login, and four wrong codes from elsewhere
  // that ban.
  RemoteSession& session = m.station().Remote()[4];
  session.Arrive(listener, 6004);
  session.Receive(ReceivedBlock{"goodcode\r\n"});
  session.Leave();
  session.Arrive(hostile, 6004);
  for (int i = 0; i < 4; ++i) session.Receive(ReceivedBlock{"wrong\r\n"});

  // The master list's wait for the schedules, then $Start=2 and the schedule's ticks, on
  // a clock that runs no faster than the engine can follow: a tick on a channel that is on
  // queues its start again.
  QElapsedTimer real;
  real.start();
  const Scrape sent = ScrapeUntil(
      m.Port(),
      [&](const Scrape& s) {
        return s("tarnvik_channel_characters_sent_total", 3) >= text.size() &&
               s("tarnvik_channel_files_sent_total", 2) >= 1;
      },
      [&] {
        if (real.elapsed() < 250) return;
        real.restart();
        m.rig.clock.Advance(500);
      });
  ExpectEverySeries(sent);
  EXPECT_EQ(sent("tarnvik_engine_running"), 1);
  EXPECT_EQ(sent("tarnvik_channel_characters_sent_total", 3), text.size());
  EXPECT_EQ(sent("tarnvik_channel_rsid_bursts_total", 3), 1);
  EXPECT_EQ(sent("tarnvik_channel_on", 3), 1);
  const auto filesLogged = std::count_if(m.rig.station->Log().Recent().begin(), m.rig.station->Log().Recent().end(),
                                         [](const QString& line) { return line.endsWith("> Channel-2/NEWS.TXT"); });
  EXPECT_EQ(sent("tarnvik_channel_files_sent_total", 2), static_cast<double>(filesLogged))
      << "one for each file the log names";
  EXPECT_EQ(sent("tarnvik_channel_on", 2), 1);
  EXPECT_GT(sent("tarnvik_channel_status", 2), 0);
  for (int c : {1, 5, 6, 16}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(sent("tarnvik_channel_characters_sent_total", c), 0);
    EXPECT_EQ(sent("tarnvik_channel_files_sent_total", c), 0);
    EXPECT_EQ(sent("tarnvik_channel_rsid_bursts_total", c), 0);
    EXPECT_EQ(sent("tarnvik_channel_on", c), 0);
    EXPECT_EQ(sent("tarnvik_channel_status", c), 0);
  }
  EXPECT_EQ(sent("tarnvik_telnet_logins_total"), 1);
  EXPECT_EQ(sent("tarnvik_telnet_login_failures_total"), 4);
  EXPECT_EQ(sent("tarnvik_telnet_bans_total"), 1);
  EXPECT_EQ(sent("tarnvik_web_logins_total"), 0);
  EXPECT_EQ(sent("tarnvik_web_clients"), 0);
  EXPECT_GT(sent("tarnvik_engine_blocks_total"), 0);
  EXPECT_GT(sent("tarnvik_peak_dbfs"), StationMetrics::kFloorDbfs);
  EXPECT_LT(sent("tarnvik_peak_dbfs"), 0);

  // The counters only grow: more text adds exactly its characters.
  ASSERT_TRUE(m.station().Remote().Text().Send(writer, 2, " K", false));
  const Scrape more = ScrapeUntil(m.Port(), [&](const Scrape& s) {
    return s("tarnvik_channel_characters_sent_total", 3) >= text.size() + 2;
  });
  EXPECT_EQ(more("tarnvik_channel_characters_sent_total", 3), text.size() + 2);
  EXPECT_EQ(more("tarnvik_channel_rsid_bursts_total", 3), 1) << "the writer's first text only";

  m.rig.Stop();
  const Scrape stopped = Get(m.Port());
  EXPECT_EQ(stopped("tarnvik_engine_running"), 0);
  EXPECT_EQ(stopped("tarnvik_channel_on", 3), 0);
  EXPECT_EQ(stopped("tarnvik_channel_queue_characters", 4), 0);
  EXPECT_EQ(stopped("tarnvik_channel_backlog_bytes", 4), 0);
  EXPECT_EQ(stopped("tarnvik_peak_dbfs"), StationMetrics::kFloorDbfs);
  EXPECT_GE(stopped("tarnvik_channel_characters_sent_total", 3), more("tarnvik_channel_characters_sent_total", 3));
  EXPECT_EQ(stopped("tarnvik_telnet_bans_total"), 1) << "a counter stays after Stop";
}

// A card that goes away and comes back: the gauge while it is away, then one reopen and
// the seconds off the air, on the station's clock.
TEST(StationMetricsScrape, ACardAwayAndBackIsInTheCardSeries) {
  MetricsRig m;
  m.RunUntilReady();
  const QDateTime lost = m.rig.clock.Now();
  m.rig.Model().CardLost(lost);
  m.rig.clock.Advance(42000);
  const Scrape away = Get(m.Port());
  EXPECT_EQ(away("tarnvik_card_away"), 1);
  EXPECT_EQ(away("tarnvik_card_reopens_total"), 0);
  EXPECT_NEAR(away("tarnvik_card_off_air_seconds_total"), 42, 0.5) << "the wait in progress counts";
  m.rig.Model().CardWaitEnded(m.rig.clock.Now(), true);
  const Scrape back = Get(m.Port());
  EXPECT_EQ(back("tarnvik_card_away"), 0);
  EXPECT_EQ(back("tarnvik_card_reopens_total"), 1);
  EXPECT_NEAR(back("tarnvik_card_off_air_seconds_total"), 42, 0.5);
  m.rig.Stop();
}

// A channel's level is the peak its carrier has in the output: with one channel on, the
// mix's peak says the same, at the plan's level and after the drive changes.
TEST(StationMetricsScrape, AChannelsLevelIsThePeakItsCarrierHasInTheMix) {
  MetricsRig m([](StationRig& rig, StationOptions&) { rig.WriteFile("ChannelPlan.ini", "1 BPSK31 1000 -6\n"); });
  m.RunUntilReady();
  m.station().OnTxOnClicked(0, true);
  for (const double drive : {0.0, -6.0}) {
    SCOPED_TRACE(drive);
    m.rig.Model().SetDrive(drive);
    // Blocks made before the carrier came up, or with the drive before, come first.
    const Scrape s = ScrapeUntil(m.Port(), [&](const Scrape& now) {
      return std::abs(now("tarnvik_peak_dbfs") - now("tarnvik_channel_level_dbfs", 1)) < 1.5;
    });
    const double expected = 20.0 * std::log10(std::sqrt(2.0) / 3.0 * kFullScale / 32767.0) - 6.0 + drive;
    EXPECT_NEAR(s("tarnvik_channel_level_dbfs", 1), expected, 1e-9);
    EXPECT_NEAR(s("tarnvik_peak_dbfs"), s("tarnvik_channel_level_dbfs", 1), 0.5);
    EXPECT_NEAR(s("tarnvik_channel_level_dbfs", 2), expected + 6.0, 1e-9) << "channel 2 at full level";
  }
}

// The web console's own listener serves /metrics as well: its logins, failures and
// events clients count; only GET and HEAD are answered.
TEST(StationMetricsScrape, TheWebConsoleServesThemWithItsLoginsAndClients) {
  WebRig web;
  ASSERT_NE(web.station().Metrics(), nullptr);
  EXPECT_EQ(web.station().MetricsPort(), 0) << "no listener of their own";
  EXPECT_TRUE(web.LogHas("Metrics on the web console at /metrics (callers on this machine only: no --metrics-token-file)"));
  WebClient admin = web.SignedIn("admin");
  WebClient wrong = web.Client();
  EXPECT_EQ(wrong.Login("admin", "not the password").status, 401);
  EXPECT_EQ(wrong.Login("nobody", "not the password").status, 401);
  QWebSocket events;
  events.setParent(nullptr);
  QNetworkRequest request(QUrl(QString("ws://127.0.0.1:%1/api/events").arg(web.web().Port())));
  request.setRawHeader("Cookie", admin.cookie);
  events.open(request);
  ASSERT_TRUE(Until([&] { return web.web().Events().Count() == 1; }));

  const Scrape s = Get(web.web().Port());
  EXPECT_EQ(s.status, 200);
  ExpectEverySeries(s);
  EXPECT_EQ(s("tarnvik_web_logins_total"), 1);
  EXPECT_EQ(s("tarnvik_web_login_failures_total"), 2);
  EXPECT_EQ(s("tarnvik_web_clients"), 1);
  EXPECT_EQ(s("tarnvik_engine_running"), 0);

  const HttpReply head = RawHttp(web.web().Port(), "HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.isEmpty());
  EXPECT_GT(head.Header("content-length").toInt(), 0);
  const HttpReply post = RawHttp(web.web().Port(), "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.Header("allow"), "GET, HEAD");
  EXPECT_EQ(Get(web.web().Port(), "/metrics/").status, 404) << "the page's files, as before";

  events.close();
  ASSERT_TRUE(Until([&] { return web.web().Events().Count() == 0; }));
  EXPECT_EQ(Get(web.web().Port())("tarnvik_web_clients"), 0);
}

// The listener of their own answers /metrics alone, one request a connection.
TEST(StationMetricsScrape, TheListenerAnswersTheMetricsAndNothingElse) {
  MetricsRig m;
  const struct {
    QByteArray request;
    int status;
  } cases[] = {
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET /metrics?x=1 HTTP/1.0\r\n\r\n", 200},
      {"get /metrics HTTP/1.1\r\n\r\n", 200},
      {"HEAD /metrics HTTP/1.1\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\n\r\n", 404},
      {"GET /api/status HTTP/1.1\r\n\r\n", 404},
      {"DELETE /metrics HTTP/1.1\r\n\r\n", 405},
      {"GET /metrics\r\n\r\n", 400},
      {"hello\r\n\r\n", 400},
      {"GET /metrics HTTP/1.1\r\nX: " + QByteArray(9000, 'x') + "\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.left(40).toStdString());
    const HttpReply reply = RawHttp(m.Port(), c.request);
    EXPECT_EQ(reply.status, c.status);
    if (c.request.startsWith("HEAD")) {
      EXPECT_TRUE(reply.body.isEmpty());
    }
  }
}

// A token file that cannot be used and a port already taken are told, and the station
// runs on without what they would have given.
TEST(StationMetricsScrape, WhatCannotBeSetUpIsToldAndTheStationRunsOn) {
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  const struct {
    const char* name;
    bool takenPort;
    const char* tokenFile;  // in the station directory
    QByteArray tokenBytes;  // none: no such file
    QString told;
  } cases[] = {
      {"port in use", true, nullptr, {}, QString("*Err Metrics cannot listen on 127.0.0.1 port %1: ").arg(taken.serverPort())},
      {"no token file", false, "missing.token", {}, "*Err Metrics: the token file "},
      {"a short token", false, "short.token", "short\n", "holds a token of fewer than 16 characters - scrapes from elsewhere are refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MetricsRig m([&](StationRig& rig, StationOptions& options) {
      if (c.takenPort) options.metricsAddress = "127.0.0.1:" + std::to_string(taken.serverPort());
      if (c.tokenFile) {
        if (!c.tokenBytes.isEmpty()) rig.WriteFile(c.tokenFile, c.tokenBytes);
        options.metricsTokenFile = rig.files.Path(c.tokenFile).toStdString();
      }
    });
    ASSERT_EQ(m.rig.boxes.size(), 1);
    EXPECT_TRUE(m.rig.boxes[0].contains(c.told)) << m.rig.boxes[0].toStdString();
    EXPECT_TRUE(m.LogHas(c.told));
    EXPECT_EQ(m.Port() == 0, c.takenPort);
    m.RunUntilReady();
    EXPECT_TRUE(m.station().Running());
    if (!c.takenPort) {
      EXPECT_EQ(Get(m.Port()).status, 200) << "this machine reads them all the same";
    }
  }
}

// From another address than loopback: refused without the station's token, refused with
// another, served with it; each caller's refusal is logged once, never the token.
TEST(StationMetricsScrape, FromElsewhereOnlyWithTheBearerToken) {
  QHostAddress other;
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal()) {
      other = a;
      break;
    }
  }
  if (other.isNull()) GTEST_SKIP() << "this machine has no address but loopback (MetricsAccess covers the rule)";
  const QByteArray token = "a-token-of-the-station-0123456789";
  for (const bool withToken : {false, true}) {
    SCOPED_TRACE(withToken);
    MetricsRig m([&](StationRig& rig, StationOptions& options) {
      options.metricsAddress = other.toString().toStdString() + ":0";
      if (withToken) {
        rig.WriteFile("metrics.token", token + "\n");
        options.metricsTokenFile = rig.files.Path("metrics.token").toStdString();
      }
    });
    ASSERT_NE(m.Port(), 0);
    const struct {
      QByteArray header;
      int status;  // without, with the token file
      int withFile;
    } cases[] = {
        {"", 403, 401},
        {"Authorization: Bearer wrong-token-0123456789\r\n", 403, 401},
        {"Authorization: Bearer " + token + "\r\n", 403, 200},
        {"Authorization: Bearer " + token + "\r\n", 403, 200},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.header.toStdString());
      const Scrape s = Get(m.Port(), "/metrics", c.header, other);
      EXPECT_EQ(s.status, withToken ? c.withFile : c.status);
      if (s.status == 200) {
        ExpectEverySeries(s);
      }
    }
    int refusals = 0;
    for (const QString& line : m.rig.station->Log().Recent()) {
      EXPECT_FALSE(line.contains(QString::fromLatin1(token))) << "the token is never logged";
      if (line.contains("Metrics scrape from " + other.toString() + " refused: ")) ++refusals;
    }
    EXPECT_EQ(refusals, 1);
  }
}

// The endpoint alone: what each request is answered, and a refusal told once per caller
// within its time.
TEST(MetricsEndpointTest, EachRequestGetsItsStatusAndARefusalIsToldOncePerCaller) {
  QList<QByteArray> told;
  int scrapes = 0;
  MetricsEndpoint endpoint([&] { return QByteArray("x 1\n") + QByteArray::number(++scrapes); },
                           [&](const QByteArray& line) { told << line; });
  endpoint.SetToken("0123456789abcdef");
  const struct {
    QByteArray method, path, peer, authorization;
    int status;
    QByteArray wwwAuthenticate;
  } cases[] = {
      {"GET", "/metrics", "127.0.0.1", {}, 200, {}},
      {"HEAD", "/metrics", "::1", {}, 200, {}},
      {"POST", "/metrics", "127.0.0.1", {}, 405, {}},
      {"GET", "/metrics.txt", "127.0.0.1", {}, 404, {}},
      {"GET", "/metrics", "192.0.2.9", {}, 401, "Bearer realm=\"tarnvik metrics\""},
      {"GET", "/metrics", "192.0.2.9", "Bearer 0123456789abcdeF", 401,
       "Bearer realm=\"tarnvik metrics\", error=\"invalid_token\""},
      {"GET", "/metrics", "192.0.2.9", "Bearer 0123456789abcdef", 200, {}},
      {"GET", "/metrics", "192.0.2.10", {}, 401, "Bearer realm=\"tarnvik metrics\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.method + " " + c.path + " " + c.peer).toStdString());
    WebRequest r;
    r.method = c.method;
    r.path = c.path;
    r.peer = c.peer;
    if (!c.authorization.isEmpty()) r.headers.append({"authorization", c.authorization});
    const WebResponse response = endpoint.Handle(r);
    EXPECT_EQ(response.status, c.status);
    QByteArray www;
    for (const auto& h : response.headers)
      if (h.first == "WWW-Authenticate") www = h.second;
    EXPECT_EQ(www, c.wwwAuthenticate);
    if (c.status == 200) {
      EXPECT_EQ(response.contentType, MetricsEndpoint::kContentType);
    }
  }
  EXPECT_EQ(scrapes, 3) << "only what is answered is scraped";
  EXPECT_EQ(told, (QList<QByteArray>{"Metrics scrape from 192.0.2.9 refused: no bearer token",
                                     "Metrics scrape from 192.0.2.10 refused: no bearer token"}));
  MetricsEndpoint none([] { return QByteArray("x 1\n"); }, [&](const QByteArray& line) { told << line; });
  WebRequest r;
  r.method = "GET";
  r.path = "/metrics";
  r.peer = "192.0.2.9";
  EXPECT_EQ(none.Handle(r).status, 403);
  EXPECT_EQ(told.back(), "Metrics scrape from 192.0.2.9 refused: the station has no --metrics-token-file");
  MetricsEndpoint failing([] { return QByteArray(); }, {});
  r.peer = "127.0.0.1";
  EXPECT_EQ(failing.Handle(r).status, 500);
}

}  // namespace
}  // namespace tarnvik
