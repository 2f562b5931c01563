#pragma once

#include <QByteArray>

namespace tarnvik {

// Every text a remote user is sent and every line the operator log gets of one, in one
// place. A channel number is the operator's (1 for the first channel); a port is the
// one the caller came in on. Lines to the caller end in CR LF, as a telnet client
// expects; the prompts end the line themselves, where the code is typed.
namespace remote_texts {

// To the caller.
QByteArray Greeting(int channelNumber);  // the prompt follows
QByteArray Prompt();
QByteArray RetryPrompt();  // after a failed code
// The holder's address is the operator's business, not the next caller's.
QByteArray Rejection();
QByteArray BadHost();
QByteArray NotAllowed();  // the retry prompt follows
QByteArray Failed();      // the retry prompt follows
// A loopback caller's wait after a failed code, in whole seconds; the prompt follows it.
QByteArray Wait(int seconds);
QByteArray Accepted(int channelNumber);
QByteArray Rights(bool write);
QByteArray Help();
QByteArray Rule();

// To the operator: log lines, and the channel's caption.
QByteArray AcceptLine(const QByteArray& peer, int port);
QByteArray ConnectCaption(const QByteArray& peer, int port);
QByteArray RejectedLine(const QByteArray& holder, int port);
QByteArray BadHostDisconnectLine(const QByteArray& peer);
QByteArray ClosingLine(int channelNumber);
QByteArray DisconnectLine(const QByteArray& peer, int port);  // the caption as well
QByteArray LoginLine(const QByteArray& peer, int channelNumber, bool write);
QByteArray FailedLine(const QByteArray& peer, int channelNumber);
QByteArray WaitLine(const QByteArray& peer, int seconds);
QByteArray SendErrorLine(int code, int channelNumber);

// The peer address once its user has left.
QByteArray Disconnected();

}  // namespace remote_texts
}  // namespace tarnvik
