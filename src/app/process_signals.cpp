#include "app/process_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace tarnvik {
namespace {

int signalPipe[2] = {-1, -1};

// Async-signal-safe: one byte into the pipe, errno as it was. A full pipe drops it; the
// bytes before it say the same.
void OnSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

// Signals whose default action ends the program and that a handler may take without
// hiding a fault or a request for a core dump.
bool ToldAndIgnored(int number) {
  switch (number) {
    case SIGUSR1:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
      return true;
    default:
      return number >= SIGRTMIN && number <= SIGRTMAX;
  }
}

}  // namespace

QByteArray ProcessSignals::Name(int signal) {
  if (const char* abbreviation = sigabbrev_np(signal)) return QByteArray("SIG") + abbreviation;
  if (signal >= SIGRTMIN && signal <= SIGRTMAX) return "SIGRTMIN+" + QByteArray::number(signal - SIGRTMIN);
  return "signal " + QByteArray::number(signal);
}

QByteArray ProcessSignals::IgnoredLine(const QByteArray& name) {
  return name + " ignored: SIGINT or SIGTERM stops the station, SIGHUP reads its files again";
}

ProcessSignals::ProcessSignals(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {
  if (signalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
    std::perror("tarnvik: socketpair");
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &ProcessSignals::Take);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigaction(number, &action, nullptr) == 0) handled_.push_back(number);
  }
  for (int number = 1; number <= SIGRTMAX; ++number) {
    struct sigaction now {};
    if (!ToldAndIgnored(number) || sigaction(number, nullptr, &now) != 0) continue;
    // What the parent or a library chose stays as it is.
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) continue;
    if (sigaction(number, &action, nullptr) == 0) handled_.push_back(number);
  }
}

ProcessSignals::~ProcessSignals() {
  for (const int number : handled_) signal(number, SIG_DFL);
}

void ProcessSignals::Take() {
  unsigned char byte = 0;
  while (read(signalPipe[0], &byte, 1) == 1) {
    const int number = byte;
    if (number == SIGINT || number == SIGTERM) {
      if (actions_.stop) actions_.stop(Name(number));
    } else if (number == SIGHUP) {
      if (actions_.reload) actions_.reload();
    } else if (actions_.other) {
      actions_.other(Name(number));
    }
  }
}

}  // namespace tarnvik
