#include "remote/remote_texts.h"

#include <QString>

namespace tarnvik::remote_texts {
namespace {

QByteArray Format4(int value) { return QString::asprintf("%4i", value).toLatin1(); }

}  // namespace

QByteArray Greeting(int channelNumber) {
  return "Welcome to WinVelmora Gateway, you are connecting to Channel " + Format4(channelNumber) + "\n";
}

QByteArray Prompt() { return "Please input your authentication code :"; }

QByteArray Rejection(const QByteArray& holder) {
  return "Port already has connection from [" + holder +
         "] \n\r        Only one connection is allowed at any one time.\n\r"
         "        Connection Reset, please try later...\n\r";
}

QByteArray BadHost() {
  return "\nYour system has made the BadHost list.\nPlease contact the system administrator.\nGoodBy\n";
}

QByteArray NotAllowed() { return "\nERROR: User not authorized for this channel.\n Please input your code :"; }

QByteArray Failed() { return "\nERROR: Authentication Failed.\nPlease input your code :"; }

QByteArray Accepted(int channelNumber) {
  return "\nPassword accepted, You are now connected to Velmora Channel " + Format4(channelNumber) + "\n";
}

QByteArray Rights(bool write) {
  if (write) return "\tYou have write privledge, enjoy\n";
  return "\tYou do NOT have write privledge, but you can monitor,\n\tanything you send gets placed in the bit bucket\n";
}

QByteArray Rule() { return QByteArray(59, '-') + "\n"; }

QByteArray AcceptLine(const QByteArray& peer, int port) {
  return "Accept from [" + peer + "] on Port " + Format4(port);
}

QByteArray ConnectCaption(const QByteArray& peer, int port) {
  return "Connect from [" + peer + "] on Port " + Format4(port);
}

QByteArray RejectedLine(const QByteArray& holder, int port) {
  return "Rejected    [" + holder + "] on Port " + Format4(port);
}

QByteArray BadHostDisconnectLine(const QByteArray& peer) { return "BadHost Disconnect " + peer; }

QByteArray ClosingLine(int channelIndex) {
  return QString::asprintf("Telnet Closing Channel %i", channelIndex).toLatin1();
}

QByteArray DisconnectLine(const QByteArray& peer, int port) {
  return "Disconnect  [" + peer + "] on Port " + Format4(port);
}

QByteArray LoginLine(const QByteArray& peer, int channelNumber, bool write) {
  return "Login : " + peer + " on Ch " + QByteArray::number(channelNumber) + (write ? " ReadWrite" : " ReadOnly");
}

QByteArray FailedLine(const QByteArray& peer, int channelNumber) {
  return "Failed [" + peer + "] on Ch " + Format4(channelNumber);
}

QByteArray SendErrorLine(int code, int channelIndex) {
  return QString::asprintf("Telnet::Send socket error %i Channel %i", code, channelIndex).toLatin1();
}

QByteArray Disconnected() { return "Disconnected"; }

}  // namespace tarnvik::remote_texts
