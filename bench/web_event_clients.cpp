// Load for the web console's events socket: signs in once and holds N events clients
// open for S seconds, reading everything they are sent, then prints what they got.
// scripts/web-load runs a headless station with and without them and compares its CPU.
//   web_event_clients PORT USER PASSWORD N S
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <cstdio>
#include <memory>
#include <vector>

// Logs in over a plain TCP socket, reuses the one session cookie for every WebSocket, then lets
// the event loop count messages until the timer ends it. Exit code 2 means bad usage and 1 means
// the login did not succeed.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 6) {
    std::fprintf(stderr, "usage: web_event_clients PORT USER PASSWORD N SECONDS\n");
    return 2;
  }
  const quint16 port = static_cast<quint16>(QByteArray(argv[1]).toUInt());
  const QByteArray body = "{\"user\":\"" + QByteArray(argv[2]) + "\",\"password\":\"" + QByteArray(argv[3]) + "\"}";
  const int count = QByteArray(argv[4]).toInt();
  const int seconds = QByteArray(argv[5]).toInt();

  QTcpSocket login;
  login.connectToHost(QHostAddress::LocalHost, port);
  if (!login.waitForConnected(5000)) {
    std::fprintf(stderr, "web_event_clients: cannot connect to port %u\n", port);
    return 1;
  }
  // Content-Length must be the body's size in bytes, since it tells the server where the request
  // ends.
  login.write("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\n\r\n" + body);
  // The wait fails when the server closes the connection or after five seconds without data; a
  // connection kept open therefore adds those five seconds to the login.
  QByteArray reply;
  while (login.waitForReadyRead(5000)) reply += login.readAll();
  const qsizetype at = reply.indexOf("tarnvik_session=");
  if (!reply.startsWith("HTTP/1.1 200") || at < 0) {
    std::fprintf(stderr, "web_event_clients: login failed: %s\n", reply.left(200).constData());
    return 1;
  }
  // Keeps the name and value and drops the attributes: "tarnvik_session=abc; Path=/" becomes
  // "tarnvik_session=abc", the form a Cookie request header takes.
  const QByteArray cookie = reply.mid(at, reply.indexOf(';', at) - at);

  std::vector<std::unique_ptr<QWebSocket>> clients;
  // Sized before any handler is connected and never resized, because the handlers hold references
  // to these vectors and index them by their own copy of i.
  std::vector<qint64> texts(count), rows(count), bytes(count);
  for (int i = 0; i < count; ++i) {
    auto socket = std::make_unique<QWebSocket>();
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&, i](const QString& m) {
      ++texts[i];
      bytes[i] += m.size();
    });
    QObject::connect(socket.get(), &QWebSocket::binaryMessageReceived, [&, i](const QByteArray& b) {
      ++rows[i];
      bytes[i] += b.size();
    });
    QNetworkRequest request(QUrl(QString("ws://127.0.0.1:%1/api/events").arg(port)));
    request.setRawHeader("Cookie", cookie);
    // This starts the handshake without waiting for it; the connections come up inside app.exec(),
    // so the S seconds include connecting.
    socket->open(request);
    clients.push_back(std::move(socket));
  }
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  app.exec();
  qint64 t = 0, r = 0, b = 0;
  for (int i = 0; i < count; ++i) {
    t += texts[i];
    r += rows[i];
    b += bytes[i];
  }
  std::printf("%d clients, %d s: %lld text messages, %lld spectrum rows, %lld bytes in all\n", count, seconds,
              static_cast<long long>(t), static_cast<long long>(r), static_cast<long long>(b));
  return 0;
}
