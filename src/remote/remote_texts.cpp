/*
 * Builds each text afresh from fixed wording and its arguments and keeps no state, so the calls
 * need no order among themselves. Numbers go in either padded by Format4 or at their plain width,
 * and addresses are copied in as given. Log lines and captions carry no line end, unlike the
 * messages to the caller.
 */
#include "remote/remote_texts.h"

#include <QString>

namespace tarnvik::remote_texts {
namespace {

// Pads with spaces on the left to at least four columns: 7 becomes three spaces and "7". A longer
// number is not cut, so port 14230 keeps its five digits.
QByteArray Format4(int value) { return QString::asprintf("%4i", value).toLatin1(); }

}  // namespace

QByteArray Greeting(int channelNumber) {
  return "Welcome to Tarnvik, you are connecting to Channel " + Format4(channelNumber) + "\r\n";
}

QByteArray Prompt() { return "Please input your authentication code :"; }

QByteArray RetryPrompt() { return "Please input your code :"; }

QByteArray Rejection() {
  return "This channel is already in use.\r\n"
         "        Only one connection is allowed at any one time.\r\n"
         "        Connection Reset, please try later...\r\n";
}

QByteArray BadHost() {
  return "\r\nYour system has made the BadHost list.\r\nPlease contact the system administrator.\r\nGoodbye\r\n";
}

// The leading CR LF leaves the line on which the code was typed; Failed and Accepted open the same
// way.
QByteArray NotAllowed() { return "\r\nERROR: User not authorized for this channel.\r\n"; }

QByteArray Failed() { return "\r\nERROR: Authentication Failed.\r\n"; }

// Only exactly 1 takes the singular, so 0 gives "0 seconds". With no leading CR LF, the text
// before it must have ended its line.
QByteArray Wait(int seconds) {
  return "Please wait " + QByteArray::number(seconds) + (seconds == 1 ? " second" : " seconds") +
         " before the next try.\r\n";
}

QByteArray Accepted(int channelNumber) {
  return "\r\nPassword accepted, you are now connected to Tarnvik Channel " + Format4(channelNumber) + "\r\n";
}

QByteArray Rights(bool write) {
  if (write) return "\tYou have write privilege, enjoy\r\n";
  return "\tYou do NOT have write privilege, but you can monitor,\r\n"
         "\tanything you send gets placed in the bit bucket\r\n";
}

QByteArray Help() {
  return "\tEach character comes back here as the channel transmits it. "
         "To leave, close the connection (telnet: Ctrl-] then quit).\r\n";
}

QByteArray Rule() { return QByteArray(59, '-') + "\r\n"; }

QByteArray AcceptLine(const QByteArray& peer, int port) {
  return "Accept from [" + peer + "] on Port " + Format4(port);
}

QByteArray ConnectCaption(const QByteArray& peer, int port) {
  return "Connect from [" + peer + "] on Port " + Format4(port);
}

// The spaces after the word put the bracket in the same column as in AcceptLine and
// DisconnectLine.
QByteArray RejectedLine(const QByteArray& holder, int port) {
  return "Rejected    [" + holder + "] on Port " + Format4(port);
}

QByteArray BadHostDisconnectLine(const QByteArray& peer) { return "BadHost Disconnect " + peer; }

QByteArray ClosingLine(int channelNumber) {
  return QString::asprintf("Telnet Closing Channel %i", channelNumber).toLatin1();
}

QByteArray DisconnectLine(const QByteArray& peer, int port) {
  return "Disconnect  [" + peer + "] on Port " + Format4(port);
}

// The channel number is unpadded here, "Ch 7", while FailedLine pads it to four columns.
QByteArray LoginLine(const QByteArray& peer, int channelNumber, bool write) {
  return "Login : " + peer + " on Ch " + QByteArray::number(channelNumber) + (write ? " ReadWrite" : " ReadOnly");
}

QByteArray FailedLine(const QByteArray& peer, int channelNumber) {
  return "Failed [" + peer + "] on Ch " + Format4(channelNumber);
}

QByteArray WaitLine(const QByteArray& peer, int seconds) {
  return "Delayed [" + peer + "] " + QByteArray::number(seconds) + " s";
}

QByteArray SendErrorLine(int code, int channelNumber) {
  return QString::asprintf("Telnet::Send socket error %i Channel %i", code, channelNumber).toLatin1();
}

QByteArray Disconnected() { return "Disconnected"; }

}  // namespace tarnvik::remote_texts
