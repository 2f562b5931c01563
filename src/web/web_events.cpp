/*
 * Pushes JSON messages and binary rows to the signed-in clients of the events socket. Add
 * registers a client, sends it the status and starts the timer with the first one; Drop removes a
 * client and stops the timer with the last. Log lines and spectrum rows go out as they arrive,
 * while status and channel changes wait for Tick, which compares the present state with the copies
 * kept from the last send. Each send first looks at the client's pending output and then calls
 * Check, which queues the removal of one that has fallen behind.
 */
#include "web/web_events.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>
#include <algorithm>

#include "web/pending_output.h"
#include "web/web_api.h"
#include "station/settings_description.h"
#include "web/web_station.h"

namespace tarnvik {
namespace {

QByteArray Json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace

WebEvents::WebEvents(WebApi& api, QObject* parent) : QObject(parent), api_(api) {
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, &WebEvents::Tick);
  connect(&api_.Log(), &WebLogBook::added, this, &WebEvents::SendLog);
  // Several changes between two ticks merge into one status message. The flag also forces one out
  // when the key ends up the same, as after a change and its undoing.
  connect(&api_, &WebApi::statusChanged, this, [this] { statusDue_ = true; });
}

WebEvents::~WebEvents() {
  for (Client& c : clients_) {
    // Disconnected first, so that the abort cannot call Drop and shrink clients_ under this loop.
    c.socket->disconnect(this);
    c.socket->abort();
    c.socket->deleteLater();
  }
}

void WebEvents::Add(QWebSocket* socket, QTcpSocket* transport, const WebUser& user) {
  if (clients_.size() >= kMaxClients || !transport) {
    socket->close(QWebSocketProtocol::CloseCodeTooMuchData, "too many clients");
    socket->deleteLater();
    return;
  }
  socket->setParent(this);
  clients_.append(Client{socket, transport, user});
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { Drop(socket, false); });
  // What a client sends is of no use to us; it must not pile up either.
  connect(socket, &QWebSocket::textMessageReceived, this, [] {});
  socket->setMaxAllowedIncomingMessageSize(4096);
  socket->setMaxAllowedIncomingFrameSize(4096);
  // Its input a little at a time, each piece looked at once the socket has answered its
  // pings: the queued call comes after the socket's own, which was connected first.
  transport->setReadBufferSize(kReadBuffer);
  // Looked up by socket because the queued call can run after Drop, which cuts the socket's
  // connections but not the transport's; it then finds nobody and does nothing.
  connect(transport, &QIODevice::readyRead, this, [this, socket] {
    for (const Client& c : clients_)
      if (c.socket == socket) return Check(c);
  }, Qt::QueuedConnection);
  SendText(clients_.back(), Json(QJsonObject{{"type", "status"}, {"status", api_.Status(user)}}));
  // The copies are taken only when the timer starts. With others already connected, a fresh copy
  // here would swallow a change they have not been sent yet.
  if (!tick_.isActive()) {
    for (int c = 0; c < 16; ++c) lastChannel_[c] = api_.Channel(c);
    lastStatusKey_ = StatusKey();
    tick_.start();
  }
  emit countChanged(Count());
}

void WebEvents::Drop(QWebSocket* socket, bool slow) {
  const qsizetype i = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.socket == socket; }) -
                      clients_.begin();
  // A client may be queued for dropping more than once before the first call runs; the later ones
  // end here, having only compared the pointer.
  if (i >= clients_.size()) return;
  const QByteArray who = clients_[i].user.name + " from " + socket->peerAddress().toString().toLatin1();
  clients_.removeAt(i);
  socket->disconnect(this);
  if (slow) {
    ++dropped_;
    socket->abort();
    api_.Station().WriteLog("Web events: " + who + " dropped - it does not take what it is sent");
  }
  socket->deleteLater();
  if (clients_.isEmpty()) tick_.stop();
  emit countChanged(Count());
}

qint64 WebEvents::Pending(const Client& client) {
  // The transport pointer turns null when that socket is destroyed; the web socket's own count
  // then stands in.
  return client.transport ? PendingOutput(*client.transport) : client.socket->bytesToWrite();
}

qint64 WebEvents::LargestPending() const {
  qint64 largest = 0;
  for (const Client& c : clients_) largest = std::max(largest, Pending(c));
  return largest;
}

void WebEvents::Check(const Client& client) {
  // Exactly 262144 bytes still passes; one more and the client goes.
  if (Pending(client) > kMaxPending) {
    QWebSocket* socket = client.socket;
    // Not from inside the loop over the clients that sends.
    QMetaObject::invokeMethod(this, [this, socket] { Drop(socket, true); }, Qt::QueuedConnection);
  }
}

void WebEvents::SendText(Client& client, const QByteArray& json) {
  if (Pending(client) > kMaxPending) return;  // on its way out
  client.socket->sendTextMessage(QString::fromUtf8(json));
  Check(client);
}

void WebEvents::SendAll(const QByteArray& json) {
  for (Client& c : clients_) SendText(c, json);
}

void WebEvents::SpectrumRow(const QByteArray& row) {
  for (Client& c : clients_) {
    if (Pending(c) > kMaxPending) continue;
    c.socket->sendBinaryMessage(row);
    Check(c);
  }
}

void WebEvents::SendLog(const WebLogBook::Line& line) {
  if (clients_.isEmpty()) return;
  const LogView view = api_.ViewOfLog();
  for (Client& c : clients_) {
    if (const std::optional<QJsonObject> shown = WebApi::LogLineFor(line, c.user, view))
      SendText(c, Json(QJsonObject{{"type", "log"}, {"line", *shown}}));
  }
}

QByteArray WebEvents::StatusKey() const {
  // The status without what changes on its own (clock, peak, channels).
  const WebStation& s = api_.Station();
  const WebMaster m = s.Master();
  // QJsonObject keeps its keys sorted, so an equal state gives equal bytes and Tick can compare
  // the text.
  return Json(QJsonObject{{"running", s.Running()},
                          {"state", s.State()},
                          {"settings", SettingsJson(s.Options())},
                          {"enabled", m.enabled},
                          {"lines", QJsonArray::fromStringList(m.lines)}});
}

void WebEvents::Tick() {
  if (clients_.isEmpty()) return;
  // What a client's socket wrote by itself (a close frame, say) is looked at here.
  for (const Client& c : clients_) Check(c);
  const QByteArray key = StatusKey();
  if (statusDue_ || key != lastStatusKey_) {
    statusDue_ = false;
    lastStatusKey_ = key;
    for (Client& c : clients_) SendText(c, Json(QJsonObject{{"type", "status"}, {"status", api_.Status(c.user)}}));
    // The status just sent holds the channels too; without this the loop below would send the
    // changed ones again.
    for (int ch = 0; ch < 16; ++ch) lastChannel_[ch] = api_.Channel(ch);
  }
  for (int ch = 0; ch < 16; ++ch) {
    const QJsonObject now = api_.Channel(ch);
    // Compared before ForUser adds the user's rights, so one stored copy per channel serves all
    // clients.
    if (now == lastChannel_[ch]) continue;
    lastChannel_[ch] = now;
    for (Client& c : clients_) {
      if (!c.user.MayView(ch)) continue;
      SendText(c, Json(QJsonObject{{"type", "channel"}, {"channel", WebApi::ForUser(now, c.user, ch)}}));
    }
  }
  if (api_.Station().Running())
    SendAll(Json(QJsonObject{{"type", "peak"},
                             {"dbfs", api_.PeakDbfs()},
                             {"clipped", api_.PeakClipped()},
                             {"clock", api_.Station().Clock()}}));
}

}  // namespace tarnvik
