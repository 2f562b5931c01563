// The remote users' session core without sockets. A transport of the test's own writes
// into one journal with the operator log and the channel's caption, and what reaches the
// channel is added after each step, so the order of everything a caller and the operator
// see is one list.
#include "remote/remote_sessions.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "channel/sequences.h"
#include "programming/text_macros.h"
#include "programming_fixture.h"
#include "remote/access_files.h"
#include "remote/remote_texts.h"
#include "signal/codes.h"

namespace tarnvik {
namespace {

namespace texts = remote_texts;

constexpr int kPort = 6000;
const QByteArray kPeerA = "10.0.0.5";
const QByteArray kPeerB = "10.0.0.6";
const QByteArray kLoop = "127.0.0.1";  // the operator's own machine

// Control bytes escaped, long runs of one byte counted.
QString Visible(const QByteArray& bytes) {
  QString out;
  for (qsizetype i = 0; i < bytes.size();) {
    const char c = bytes[i];
    qsizetype run = 1;
    while (i + run < bytes.size() && bytes[i + run] == c) ++run;
    if (run >= 8) {
      out += QString("{%1*%2}").arg(run).arg(QChar::fromLatin1(c));
      i += run;
      continue;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
      out += QString::asprintf("\\x%02x", static_cast<unsigned char>(c));
    } else {
      out += QChar::fromLatin1(c);
    }
    ++i;
  }
  return out;
}

class FakeTransport : public RemoteTransport {
 public:
  FakeTransport(QStringList& journal, char name, QByteArray peer)
      : journal_(journal), name_(QChar::fromLatin1(name)), peer_(std::move(peer)) {}

  qint64 Write(const char* bytes, qsizetype length, int& error) override {
    const QByteArray data(bytes, length);
    if (closed_) {
      journal_ << name_ + " written after its close: " + Visible(data);
      return length;
    }
    if (failWith != 0) {
      journal_ << name_ + " fails to write";
      error = failWith;
      return -1;
    }
    unsent += length;
    journal_ << name_ + "< " + Visible(data);
    return length;
  }
  bool OverBound(qsizetype more) const override { return unsent + more > bound; }
  QByteArray PeerAddress() const override { return peer_; }
  void HideTyping(bool hide) override { journal_ << name_ + (hide ? " hides typing" : " shows typing"); }
  void Close(bool graceful) override {
    journal_ << name_ + (graceful ? " closed gracefully" : " closed at once");
    closed_ = true;
  }
  // A new caller by this transport.
  void Open() {
    closed_ = false;
    failWith = 0;
    unsent = 0;
  }

  int failWith = 0;
  qsizetype unsent = 0;
  qsizetype bound = 64 * 1024;

 private:
  QStringList& journal_;
  const QString name_;
  const QByteArray peer_;
  bool closed_ = false;
};

enum class Act { kArrive, kTurnAway, kType, kLeave, kEcho, kOperatorClose, kStop, kWritesFail, kFull, kBusy, kAdvance };

struct Step {
  Act act;
  char who = 'A';
  // Typing, as the transport hands it on: its protocol's own bytes left out.
  QByteArray bytes = {};
  qint64 ms = 0;  // station clock time
};

Step Arrive(char who = 'A') { return {Act::kArrive, who}; }
Step TurnAway(char who) { return {Act::kTurnAway, who}; }
Step Type(const QByteArray& bytes) { return {Act::kType, 'A', bytes}; }
Step Leave() { return {Act::kLeave}; }
Step Echo(char c) { return {Act::kEcho, 'A', QByteArray(1, c)}; }
Step OperatorClose() { return {Act::kOperatorClose}; }
Step Stop() { return {Act::kStop}; }
Step WritesFail(char who = 'A') { return {Act::kWritesFail, who}; }
Step Full() { return {Act::kFull}; }
// A file or an identification is on its way on the channel.
Step Busy() { return {Act::kBusy}; }
Step Advance(qint64 ms) { return {Act::kAdvance, 'A', {}, ms}; }

QString To(char who, const QByteArray& text) { return QChar::fromLatin1(who) + QString("< ") + Visible(text); }
QString Log(const QByteArray& line) { return "log: " + QString::fromLatin1(line); }
QString Caption(const QByteArray& text) { return "caption: $- " + QString::fromLatin1(text); }

QStringList Greeted(char who = 'A', const QByteArray& peer = kPeerA) {
  return {Log(texts::AcceptLine(peer, kPort)), QChar::fromLatin1(who) + QString(" hides typing"),
          To(who, texts::Greeting(1)), To(who, texts::Prompt())};
}

// The stars of the code ("good" or "reader"), then the texts of the login; a writer's
// caption comes with the login, not with the call, and a reader's program is left alone.
QStringList LoggedIn(bool write, char who = 'A', const QByteArray& peer = kPeerA) {
  QStringList lines = {To(who, write ? "****" : "******"),
                       QChar::fromLatin1(who) + QString(" shows typing"),
                       To(who, texts::Accepted(1)),
                       To(who, texts::Rights(write)),
                       To(who, texts::Help()),
                       To(who, texts::Rule())};
  if (write) lines << Caption(texts::ConnectCaption(peer, kPort));
  lines << Log(texts::LoginLine(peer, 1, write));
  return lines;
}

// A failed code the caller may try again after.
QStringList Failure(const QByteArray& text) {
  return {Log(texts::FailedLine(kPeerA, 1)), To('A', text), To('A', texts::RetryPrompt())};
}

// A logged-in user gone: the closing line, the caption that ends the program, the
// sign-off on the air.
QStringList SignedOff(const char* closed = "A closed at once") {
  return {Log(texts::ClosingLine(1)), closed, Log(texts::DisconnectLine(kPeerA, kPort)),
          Caption(texts::DisconnectLine(kPeerA, kPort)), "air: sign-off"};
}

// A reader gone: the lines of its leaving, and nothing else changes.
QStringList ReaderLeft() {
  return {Log(texts::ClosingLine(1)), "A closed at once", Log(texts::DisconnectLine(kPeerA, kPort))};
}

// A caller who never logged in gone: logged, and nothing else changes.
QStringList LeftUnnoticed(char who = 'A', const QByteArray& peer = kPeerA) {
  return {QChar::fromLatin1(who) + QString(" closed at once"), Log(texts::DisconnectLine(peer, kPort))};
}

// A failed code from the machine itself: told, then a wait instead of a count to a ban.
QStringList Slowed(int stars, int seconds) {
  return {To('L', QByteArray(stars, '*')), Log(texts::FailedLine(kLoop, 1)), To('L', texts::Failed()),
          Log(texts::WaitLine(kLoop, seconds)), To('L', texts::Wait(seconds))};
}
QStringList Retry() { return {To('L', texts::RetryPrompt())}; }

const QByteArray kWriter = "good 0x10001\n";
const QByteArray kReader = "reader 1\n";
// Written when the rig's clock starts: well within a ban's 24 hours.
const QByteArray kBanned = "10.0.0.5   Fri Dec 18 14:05:09 2026 UST\n10.0.0.6   Fri Dec 18 14:05:09 2026 UST\n";

struct SessionCase {
  const char* name;
  QByteArray passwords;
  QByteArray badHosts;
  bool txOn;
  std::vector<Step> steps;
  QStringList journal;
  int linkState;
  bool loggedIn;
  QString program = {};  // the channel's current entry before the first step
  bool rsid = false;     // the run's plan has the channel's RSID on
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

const SessionCase kCases[] = {
    {"ArrivalIsLoggedThenGreeted", {}, {}, false, {Arrive()}, Greeted(), LINK_CONNECTED, false},
    {"BannedCallerIsToldAndLetGoGracefully",
     {},
     kBanned,
     false,
     {Arrive()},
     {Log(texts::BadHostDisconnectLine(kPeerA)), To('A', texts::BadHost()), "A closed gracefully"},
     LINK_IDLE,
     false},
    // A banned address is no matter while the channel is taken.
    {"SecondCallerIsTurnedAwayInTheHoldersName",
     {},
     {},
     false,
     {Arrive(), TurnAway('B')},
     Greeted() + QStringList{To('B', texts::Rejection()), "B closed gracefully",
                             Log(texts::RejectedLine(kPeerA, kPort))},
     LINK_CONNECTED,
     false},
    // Input right behind the arrival is handled after the greeting, never before it.
    {"InputRightBehindTheArrivalFollowsTheGreeting",
     kWriter,
     {},
     false,
     {Arrive(), Type("good\r\nHi")},
     Greeted() + LoggedIn(true) + QStringList{"air: welcome, text \\r\\nHi"},
     LINK_CONNECTED,
     true},
    // What the transport hands on after login goes on the air byte for byte, a 255 too;
    // the Return that ended the code whole, CR LF.
    {"EveryTypedByteAfterLoginIsText",
     kWriter,
     {},
     true,
     {Arrive(), Type("good\r\n\xff\x01Hi")},
     Greeted() + LoggedIn(true) + QStringList{"air: text \\r\\n\\xff\\x01Hi"},
     LINK_CONNECTED,
     true},
    // The first typing switches the channel on, with the channel's RSID on behind it, and
    // only that: line ends alone (that of the code too) switch nothing on.
    {"TheFirstTypingSwitchesTheChannelOnBehindTheRsid",
     kWriter,
     {},
     false,
     {Arrive(), Type("good\r\n"), Type("\r\n"), Type("Hi"), Type(" all")},
     Greeted() + LoggedIn(true) + QStringList{"air: welcome, rsid, text Hi", "air: text  all"},
     LINK_CONNECTED,
     true,
     {},
     true},
    {"TypingAheadOfTheLoginsLineEndGoesOutBehindTheRsid",
     kWriter,
     {},
     true,
     {Arrive(), Type("good\r\nHi"), Leave(), Arrive(), Type("good\nAgain")},
     Greeted() + LoggedIn(true) + QStringList{"air: rsid, text \\r\\nHi"} + SignedOff() + Greeted() + LoggedIn(true) +
         QStringList{"air: welcome, rsid, text \\nAgain"},
     LINK_CONNECTED,
     true,
     {},
     true},
    {"ReaderIsHeardButNotPutOnTheAir",
     kReader,
     {},
     false,
     {Arrive(), Type("reader\nhello"), Type("more"), Echo('E')},
     Greeted() + LoggedIn(false) + QStringList{To('A', "E")},
     LINK_CONNECTED,
     true},
    {"EachFailureIsLoggedToldAndStarredTheFourthBans",
     "good 1\nother 2\n",
     {},
     false,
     {Arrive(), Type("bad\n"), Type("other\r\n"), Type("x\n"), Type("y\nz")},
     Greeted() + QStringList{To('A', "***")} + Failure(texts::Failed()) + QStringList{To('A', "*****")} +
         Failure(texts::NotAllowed()) + QStringList{To('A', "*")} + Failure(texts::Failed()) +
         QStringList{To('A', "*"), Log(texts::FailedLine(kPeerA, 1)), To('A', texts::Failed()),
                     Log(texts::BadHostDisconnectLine(kPeerA)), To('A', texts::BadHost()), "A closed gracefully"},
     LINK_IDLE,
     false},
    // The stars of an attempt go before its answer, so the next one starts from nothing.
    {"EachAttemptIsStarredFromNothing",
     kWriter,
     {},
     false,
     {Arrive(), Type("badbadbad\nSys"), Type("op")},
     Greeted() + QStringList{To('A', "*********")} + Failure(texts::Failed()) +
         QStringList{To('A', "***"), To('A', "**")},
     LINK_CONNECTED,
     false},
    {"EnterAloneIsNoAttempt",
     kWriter,
     {},
     false,
     {Arrive(), Type("\r\n"), Type("\n\r"), Type("\n")},
     Greeted(),
     LINK_CONNECTED,
     false},
    {"EachLineOfABlockIsAnAttempt",
     kWriter,
     {},
     true,
     {Arrive(), Type("bad\r\ngood\r\nHi")},
     Greeted() + QStringList{To('A', "***")} + Failure(texts::Failed()) + LoggedIn(true) +
         QStringList{"air: text \\r\\nHi"},
     LINK_CONNECTED,
     true},
    // The user's channel ends with its user, its schedule too.
    // The operator's own machine: never banned, each failed code doubles the wait before
    // the next prompt, and what is typed meanwhile is dropped unstarred.
    {"LoopbackCallerWaitsLongerAfterEachFailedCodeAndIsNeverBanned",
     kWriter,
     {},
     false,
     {Arrive('L'), Type("bad\n"), Type("ahead\n"), Advance(999), Advance(1), Type("bad\n"), Advance(2000),
      Type("bad\n"), Advance(4000), Type("bad\n"), Advance(8000), Type("bad\ngood\n")},
     Greeted('L', kLoop) + Slowed(3, 1) + Retry() + Slowed(3, 2) + Retry() + Slowed(3, 4) + Retry() + Slowed(3, 8) +
         Retry() + Slowed(3, 16),
     LINK_CONNECTED,
     false},
    {"HangingUpDoesNotShortenTheWait",
     kWriter,
     {},
     false,
     {Arrive('L'), Type("bad\n"), Advance(1000), Type("bad\n"), Leave(), Advance(500), Arrive('L'), Type("good\n"),
      Advance(1499), Advance(1), Type("good\n")},
     Greeted('L', kLoop) + Slowed(3, 1) + Retry() + Slowed(3, 2) + LeftUnnoticed('L', kLoop) +
         QStringList{Log(texts::AcceptLine(kLoop, kPort)), "L hides typing", To('L', texts::Greeting(1)),
                     To('L', texts::Wait(2)), To('L', texts::Prompt())} +
         LoggedIn(true, 'L', kLoop),
     LINK_CONNECTED,
     true},
    {"ALoginStartsTheWaitsFromTheBeginning",
     kWriter,
     {},
     true,
     {Arrive('L'), Type("bad\n"), Advance(1000), Type("bad\n"), Advance(2000), Type("good\n"), OperatorClose(),
      Arrive('L'), Type("bad\n")},
     Greeted('L', kLoop) + Slowed(3, 1) + Retry() + Slowed(3, 2) + Retry() + LoggedIn(true, 'L', kLoop) +
         QStringList{"air: text \\n", "L closed gracefully"} + Greeted('L', kLoop) + Slowed(3, 1),
     LINK_CONNECTED,
     false},
    {"AnHourWithoutAFailedCodeStartsThemAfresh",
     kWriter,
     {},
     false,
     {Arrive('L'), Type("bad\n"), Advance(1000), Type("bad\n"), Advance(3600 * 1000), Type("bad\n")},
     Greeted('L', kLoop) + Slowed(3, 1) + Retry() + Slowed(3, 2) + Retry() + Slowed(3, 1),
     LINK_CONNECTED,
     false},
    {"LoggedInUserLeavingIsSignedOff",
     kWriter,
     {},
     true,
     {Arrive(), Type("good\n"), Leave()},
     Greeted() + LoggedIn(true) + QStringList{"air: text \\n"} + SignedOff(),
     LINK_IDLE,
     false,
     "NEWS.TXT"},
    // A listener who hangs up once ended the bulletin it listened to: now its leaving is
    // logged and changes nothing, the program's entry included.
    {"ReaderLeavingChangesNothingOnTheChannel",
     kReader,
     {},
     true,
     {Arrive(), Type("reader\n"), Leave()},
     Greeted() + LoggedIn(false) + ReaderLeft(),
     LINK_IDLE,
     false,
     "NEWS.TXT"},
    // What is on its way goes first; the sign-off follows it in the queue.
    {"SignOffFollowsAFileOnItsWay",
     kWriter,
     {},
     true,
     {Arrive(), Type("good\n"), Busy(), Leave()},
     Greeted() + LoggedIn(true) + QStringList{"air: text \\n"} + SignedOff(),
     LINK_IDLE,
     false,
     "NEWS.TXT"},
    // A port scan: connected and gone without a byte.
    {"CallerGoneWithoutLoggingInChangesNothing",
     {},
     {},
     true,
     {Arrive(), Leave()},
     Greeted() + LeftUnnoticed(),
     LINK_IDLE,
     false,
     "NEWS.TXT"},
    {"WrongCodeThenGoneChangesNothing",
     kWriter,
     {},
     true,
     {Arrive(), Busy(), Type("bad\r\n"), Leave()},
     Greeted() + QStringList{To('A', "***")} + Failure(texts::Failed()) + LeftUnnoticed(),
     LINK_IDLE,
     false,
     "NEWS.TXT"},
    {"FailedCallerLeavesWithoutTheClosingLine",
     {},
     {},
     false,
     {Arrive(), WritesFail(), Type("x"), Leave()},
     Greeted() + QStringList{"A fails to write", Log(texts::SendErrorLine(32, 1))} + LeftUnnoticed(),
     LINK_IDLE,
     false},
    // A user whose output failed still had the channel: it signs off all the same.
    {"FailedUserLeavingIsSignedOffWithoutTheClosingLine",
     kWriter,
     {},
     true,
     {Arrive(), Type("good\n"), Full(), Echo('x'), Leave()},
     Greeted() + LoggedIn(true) +
         QStringList{"air: text \\n", Log(texts::SendErrorLine(RemoteSession::kUnsentErrorCode, 1)), "A closed at once",
                     Log(texts::DisconnectLine(kPeerA, kPort)), Caption(texts::DisconnectLine(kPeerA, kPort)),
                     "air: sign-off"},
     LINK_IDLE,
     false},
    // The last user's sign-off is still on its way: the next writer's channel is as good
    // as off, and is welcomed behind it.
    {"NextWriterDuringASignOffIsWelcomed",
     kWriter,
     {},
     true,
     {Arrive(), Type("good\n"), Leave(), Arrive('B'), Type("good\nHi")},
     Greeted() + LoggedIn(true) + QStringList{"air: text \\n"} + SignedOff() + Greeted('B', kPeerB) +
         LoggedIn(true, 'B', kPeerB) + QStringList{"air: welcome, text \\nHi"},
     LINK_CONNECTED,
     true},
    // A writer who logged in on a channel that stayed off and never typed has nothing to
    // sign off: the program ends with the caption, nothing goes on the air.
    {"WriterWhoNeverTypedLeavesAnOffChannelOff",
     kWriter,
     {},
     false,
     {Arrive(), Type("good\n"), Leave()},
     Greeted() + LoggedIn(true) +
         QStringList{Log(texts::ClosingLine(1)), "A closed at once", Log(texts::DisconnectLine(kPeerA, kPort)),
                     Caption(texts::DisconnectLine(kPeerA, kPort))},
     LINK_IDLE,
     false,
     "NEWS.TXT"},
    {"OutputOverItsBoundFailsOnceWithItsCode",
     kReader,
     {},
     false,
     {Arrive(), Type("reader\n"), Full(), Echo('x'), Echo('y')},
     Greeted() + LoggedIn(false) + QStringList{Log(texts::SendErrorLine(RemoteSession::kUnsentErrorCode, 1))},
     LINK_FAILED,
     true},
    {"FailedUserGivesWayToTheNextCallerWithoutAWord",
     {},
     {},
     false,
     {Arrive(), WritesFail(), Type("x"), Arrive('B')},
     Greeted() + QStringList{"A fails to write", Log(texts::SendErrorLine(32, 1)), "A closed at once"} +
         Greeted('B', kPeerB),
     LINK_CONNECTED,
     false},
    {"OperatorClosesAUserGracefully",
     kWriter,
     {},
     true,
     {Arrive(), Type("good\n"), OperatorClose()},
     Greeted() + LoggedIn(true) + QStringList{"air: text \\n", "A closed gracefully"},
     LINK_IDLE,
     false},
    // A stalled caller would hold a graceful close for nothing.
    {"StopClosesAFailedUserAtOnce",
     {},
     {},
     false,
     {Arrive(), WritesFail(), Type("x"), Stop()},
     Greeted() + QStringList{"A fails to write", Log(texts::SendErrorLine(32, 1)), "A closed at once"},
     LINK_IDLE,
     false},
};

class RemoteSessionJournal : public testing::TestWithParam<SessionCase> {
 protected:
  void SetUp() override {
    rig.log.SetMirror([this](const QByteArray& line) { journal << "log: " + QString::fromLatin1(line.mid(11)); });
    QObject::connect(&rig.programs[0], &ChannelProgram::changed,
                     [this] { journal << "caption: " + rig.programs[0].Next(); });
  }

  // What the step put on the channel, in the names of the operations.
  void NoteAir() {
    const std::vector<int> entries = rig.Take(0);
    if (entries.empty()) return;
    const std::vector<int> welcome = WelcomeEntries(rig.settings.operatorMode);
    const std::vector<int> rsid = RsidEntries(rig.settings.operatorMode);
    std::vector<int> signOff = SignOffEntries(rig.settings.callsign, 0, rig.settings.operatorMode);
    signOff.push_back(CODE_CARRIER_OFF);  // what taking its off code out puts behind it
    QStringList parts;
    std::size_t i = 0;
    auto at = [&](const std::vector<int>& sequence) {
      return entries.size() - i >= sequence.size() && std::equal(sequence.begin(), sequence.end(), entries.begin() + i);
    };
    while (i < entries.size()) {
      if (at(welcome)) {
        parts << "welcome";
        i += welcome.size();
      } else if (at(rsid)) {
        parts << "rsid";
        i += rsid.size();
      } else if (at(signOff)) {
        parts << "sign-off";
        i += signOff.size();
      } else if (IsCharacter(entries[i])) {
        QByteArray text;
        while (i < entries.size() && IsCharacter(entries[i])) text += static_cast<char>(entries[i++]);
        parts << "text " + Visible(text);
      } else {
        parts << QString("code %1").arg(entries[i++]);
      }
    }
    journal << "air: " + parts.join(", ");
  }

  void Run(const Step& step) {
    RemoteSession& session = sessions[0];
    FakeTransport& transport = step.who == 'A' ? a : step.who == 'B' ? b : l;
    switch (step.act) {
      case Act::kArrive:
        transport.Open();
        session.Arrive(transport, kPort);
        break;
      case Act::kTurnAway:
        session.Reject(transport, kPort);
        break;
      case Act::kType:
        session.Receive(ReceivedBlock{step.bytes});
        break;
      case Act::kLeave:
        session.Leave();
        break;
      case Act::kEcho:
        sessions.Echo(0, static_cast<std::uint8_t>(step.bytes[0]));
        break;
      case Act::kOperatorClose:
        sessions.CloseConnection(0);
        break;
      case Act::kStop:
        session.Reset();
        break;
      case Act::kWritesFail:
        transport.failWith = 32;
        break;
      case Act::kFull:
        transport.unsent = transport.bound;
        break;
      case Act::kBusy:
        rig.generators[0]->SetLock(LOCK_BUSY);
        break;
      case Act::kAdvance:
        rig.clock.Advance(step.ms);
        break;
    }
    NoteAir();
  }

  testkit::ProgrammingRig rig;
  TextMacros macros{rig.clock};
  RemoteSessions sessions{rig.model, rig.files, rig.log, macros, rig.channels, rig.clock, 0};
  QStringList journal;
  FakeTransport a{journal, 'A', kPeerA};
  FakeTransport b{journal, 'B', kPeerB};
  FakeTransport l{journal, 'L', kLoop};
};

TEST_P(RemoteSessionJournal, Steps) {
  const SessionCase& c = GetParam();
  if (!c.passwords.isEmpty()) rig.WriteFile(kPasswordFile, c.passwords);
  if (!c.badHosts.isEmpty()) rig.WriteFile(kBadHostFile, c.badHosts);
  rig.model.SetTxOn(0, c.txOn);
  if (c.rsid) rig.channels.Attach(&rig.source, ChannelRun{rig.settings.operatorMode, rig.settings.callsign, true});
  if (!c.program.isEmpty()) {
    rig.programs[0].Load({c.program, "NEXT.TXT"});
    rig.programs[0].Advance();
    journal.clear();
  }
  for (const Step& step : c.steps) Run(step);
  EXPECT_EQ(journal.join('\n').toStdString(), c.journal.join('\n').toStdString());
  EXPECT_EQ(sessions[0].LinkState(), c.linkState);
  EXPECT_EQ(sessions[0].LoggedIn(), c.loggedIn);
  EXPECT_EQ(sessions.Connected(0), c.linkState == LINK_CONNECTED);
  if (!c.program.isEmpty() && !journal.join('\n').contains("caption:")) {
    EXPECT_EQ(rig.programs[0].Next(), c.program) << "the current entry stays";
    EXPECT_EQ(rig.programs[0].Entries(), QStringList{"NEXT.TXT"});
  }
  if (c.badHosts.isEmpty() && !journal.join('\n').contains("BadHost Disconnect")) {
    EXPECT_FALSE(QFile::exists(rig.files.Path(kBadHostFile))) << "nobody was written down";
  }
  if (journal.join('\n').contains("air: sign-off")) {
    EXPECT_TRUE(rig.programs[0].Entries().isEmpty()) << "the program is over";
    EXPECT_TRUE(rig.channels[0].Closing());
  }
  // The counts the metrics read agree with the log and the ban file, case by case.
  std::uint64_t logins = 0, failures = 0;
  for (const QByteArray& peer : {kPeerA, kPeerB, kLoop}) {
    logins += static_cast<std::uint64_t>(journal.count(Log(texts::LoginLine(peer, 1, true))) +
                                         journal.count(Log(texts::LoginLine(peer, 1, false))));
    failures += static_cast<std::uint64_t>(journal.count(Log(texts::FailedLine(peer, 1))));
  }
  QFile bans(rig.files.Path(kBadHostFile));
  const qsizetype banLines = bans.open(QIODevice::ReadOnly) ? bans.readAll().count('\n') : 0;
  EXPECT_EQ(sessions.Counts().logins, logins);
  EXPECT_EQ(sessions.Counts().failures, failures);
  EXPECT_EQ(sessions.Counts().bans, static_cast<std::uint64_t>(banLines - c.badHosts.count('\n')));
}

INSTANTIATE_TEST_SUITE_P(RemoteSession, RemoteSessionJournal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// A caller from elsewhere banned by four wrong codes is written down with the time, and
// turned away for the set hours from then; after that the line stays and no longer bans.
TEST(RemoteSessionBan, TheStationsBanLastsTheSetHoursFromItsLine) {
  for (const int hours : {24, 1, 0}) {
    SCOPED_TRACE(hours);
    testkit::ProgrammingRig rig;
    OperatorSettings settings = rig.model.Settings();
    settings.banHours = hours;
    rig.model.SetSettings(settings);
    TextMacros macros{rig.clock};
    RemoteSessions sessions{rig.model, rig.files, rig.log, macros, rig.channels, rig.clock, 0};
    QStringList journal;
    FakeTransport caller{journal, 'A', kPeerA};
    rig.WriteFile(kPasswordFile, kWriter);
    RemoteSession& session = sessions[0];
    auto arrives = [&] {
      caller.Open();
      session.Arrive(caller, kPort);
      const bool greeted = session.Connected();
      if (greeted) session.Leave();
      return greeted;
    };
    caller.Open();
    session.Arrive(caller, kPort);
    for (int attempt = 0; attempt < 4; ++attempt) session.Receive(ReceivedBlock{"bad\n"});
    ASSERT_FALSE(session.Connected());
    QFile file(rig.files.Path(kBadHostFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    file.close();
    EXPECT_EQ(line, BadHostLine(kPeerA, rig.clock.Now()));

    EXPECT_FALSE(arrives());
    const qint64 banMs = (hours > 0 ? hours : 1000) * 3600LL * 1000;
    rig.clock.Advance(banMs - 1000);
    EXPECT_FALSE(arrives()) << "a second before the end";
    rig.clock.Advance(1000);
    EXPECT_EQ(arrives(), hours > 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), line) << "the expired line stays";
  }
}

}  // namespace
}  // namespace tarnvik
