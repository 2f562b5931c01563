#pragma once

#include <QByteArray>

namespace tarnvik {

// Every text a remote user is sent and every line the operator log gets of one, in one
// place. A channel number is the operator's (1 for the first channel), a channel
// index counts from 0; a port is the one the caller came in on.
namespace remote_texts {

// To the caller.
QByteArray Greeting(int channelNumber);  // ends with a line feed; the prompt follows
QByteArray Prompt();
QByteArray Rejection(const QByteArray& holder);
QByteArray BadHost();
QByteArray NotAllowed();
QByteArray Failed();
QByteArray Accepted(int channelNumber);
QByteArray Rights(bool write);
QByteArray Rule();

// To the operator: log lines, and the channel's caption.
QByteArray AcceptLine(const QByteArray& peer, int port);
QByteArray ConnectCaption(const QByteArray& peer, int port);
QByteArray RejectedLine(const QByteArray& holder, int port);
QByteArray BadHostDisconnectLine(const QByteArray& peer);
QByteArray ClosingLine(int channelIndex);
QByteArray DisconnectLine(const QByteArray& peer, int port);  // the caption as well
QByteArray LoginLine(const QByteArray& peer, int channelNumber, bool write);
QByteArray FailedLine(const QByteArray& peer, int channelNumber);
QByteArray SendErrorLine(int code, int channelIndex);

// The peer address once its user has left.
QByteArray Disconnected();

}  // namespace remote_texts
}  // namespace tarnvik
