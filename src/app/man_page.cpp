/*
 * Joins fixed roff passages with two lists made from the settings' description to give the text of
 * a manual page. ManPage lays down the title line, the part before the options, one entry for each
 * option, the head of the FILES section, the ini keys and then the remainder. The three constants
 * are roff already and go in untouched, while text taken from the description passes through Roff
 * first. The passages meet at exact points: kFilesHead stops in the middle of a sentence, the key
 * list follows on the same line, and kAfterIniKeys finishes it.
 */
#include "app/man_page.h"

#include "app/command_line.h"

namespace tarnvik {
namespace {

// Text for roff: backslashes and dashes escaped, no line starting with a control character.
std::string Roff(const std::string& text) {
  // The result goes into a new string, so a backslash added by an escape is never met by the loop
  // and escaped again. "--web-cert" comes out as "\-\-web\-cert".
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare dash may be typeset as a hyphen; the escaped one stays a minus sign, so an option
      // copied from the page still works on a command line.
      out += "\\-";
    } else {
      out += c;
    }
  }
  // "\&" has no width: it prints nothing, but the dot or quote is no longer the first character of
  // the line, so roff does not take the text for a request. ".5" becomes "\&.5". The test comes
  // after the escaping and first makes sure that there is a character to look at.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A raw string, so each backslash here reaches roff as written, and dashes have to be escaped by
// hand because this text does not go through Roff. It must end with a newline: the first option's
// ".TP" is appended directly and is a request only at the start of a line.
const char* const kBeforeOptions = R"(.SH NAME
tarnvik \- sixteen\-channel PSK31 transmitter for amateur radio stations
.SH SYNOPSIS
.B tarnvik
[\fIoptions\fR]
.br
.B tarnvik \-\-headless
[\fIoptions\fR] [\fB\-\-no\-enable\fR] [\fB\-\-wav\fR \fIFILE\fR] [\fB\-\-duration\fR \fIS\fR]
.br
.B tarnvik \-\-headless \-\-render \-\-wav
\fIFILE\fR \fB\-\-duration\fR \fIS\fR [\fB\-\-start\fR \fITIME\fR] [\fB\-\-send\fR \fIN\fR=\fIFILE\fR ...]
.br
.B tarnvik
[\fB\-\-workdir\fR \fIDIR\fR] \fB\-\-web\-user\fR \fINAME\fR \fIMASK\fR [\fBadmin\fR]
.br
.B tarnvik \-\-list\-cards
|
.B \-\-help
|
.B \-\-version
.SH DESCRIPTION
.B tarnvik
generates up to sixteen PSK31, PSK63 or PSK125 (BPSK or QPSK) or Morse signals on audio tones spaced
evenly above a base frequency and plays their mix through a sound card into the
station's transmitter. Channel N transmits at Freq + (N \- 1) x Shift Hz. Channels send
scheduled text files, a master list and a daily timetable drive them over time, and
remote operators type into a channel over telnet (port 6000 + N \- 1).
.PP
With \fB\-\-web\fR \fIADDRESS\fR:\fIPORT\fR the station also serves a web console, a page
and an HTTP API for the users of \fIWEBUSERS.ini\fR: over TLS with \fB\-\-web\-cert\fR and
\fB\-\-web\-key\fR, else plain HTTP on a loopback address only (unless
\fB\-\-web\-insecure\fR).
.PP
The web console serves the station's figures for Prometheus at \fI/metrics\fR, in its
text format; \fB\-\-metrics\fR \fIADDRESS\fR:\fIPORT\fR serves them on a listener of
their own, without the console. Callers on this machine may read them; a caller from
elsewhere must send the first line of \fB\-\-metrics\-token\-file\fR as a bearer token.
.PP
Without options it opens the station window; with \fB\-\-headless\fR the station runs at
once without one, until SIGINT or SIGTERM, which stop it as the Stop button does; SIGHUP
reads its files again (\fIMaster.lst\fR, \fITimetable.lst\fR, and \fIChannelPlan.ini\fR
while stopped), and any other signal that would end the program is logged and ignored. With
\fB\-\-render\fR it renders the whole station into a WAV file on a driven clock, as fast
as the machine allows; the same arguments give the same file.
.PP
The program runs in one directory, the station: \fB\-\-workdir\fR, or the directory it
is started in when that has a \fIMaster.lst\fR or a \fIChannel\-1\fR, else the user's own
station, made from the example station the first time.
.SH OPTIONS
Settings that are not given come from \fIStation.ini\fR in the station directory (except
in a render), else from the defaults below.
)";

// Ends without a newline on purpose, since the list of keys continues this line.
const char* const kFilesHead = R"(.SH FILES
All in the station directory.
.TP
.I Station.ini
The settings, an INI file: )";

// Begins with the comma that closes the key list, so it makes sense only straight after the keys.
// A new file of the station gets its own ".TP" entry in here, with dashes escaped by hand.
const char* const kAfterIniKeys = R"(, each taking what its
option takes. The window writes it at Run and when it closes; a headless station reads it
only.
.TP
.I WEBUSERS.ini
The web console's users, one line each: \fINAME\fR \fIHASH\fR \fIMASK\fR [\fBadmin\fR]; the
hash is Argon2id, the mask as in PASSWORD.ini (bit N\-1 views channel N, bit 16+N\-1 writes
to it). Written by \fB\-\-web\-user\fR; read at every request.
.TP
.I Master.lst
The master list: $Start=N, $Stop=N, $Wrap=N, $Cwid=N, $Wait=S, $Time=MM/DD/YYYY,hh:mm:ss,
$Reload, $Reload=N, $Kill, one a second while Enable is checked.
.TP
.I Timetable.lst
Master commands at moments of the day: \fIHH:MM\fR[\fI:SS\fR] [\fBUTC\fR|\fBLOCAL\fR]
[\fIDAYS\fR] \fICOMMAND\fR, DAYS being \fBdaily\fR (the default), weekdays
(\fBMon,Wed,Fri\fR, \fBMon\-Fri\fR) or a date (\fBYYYY\-MM\-DD\fR); no zone is UTC.
.TP
.IR Channel\-N/schedule.lst ", " Channel\-N/header.txt ", " Channel\-N/Footer.txt
A channel's files to send, the header sent before each with its macros expanded (^C the
call sign, ^D the date, ^L the short date, ^T the local time, ^U the universal time, ^W
the weekday, ^1 to ^9 bells), and the footer its wrap\-up sends as it is.
.TP
.IR PASSWORD.ini ", " BADHOST.ini
The telnet users' codes and channel masks, and the addresses turned away. A code that
begins with \fBplaceholder\fR never logs in: the example has only such codes, and a
station made from it gets random codes of its own, printed once when it is made.
.TP
.I tarnvik.lock
Locked (\fBflock\fR(2)) while a program runs the station; a second one exits with 1.
.TP
.I Log/YYYYMMDD.log
The operator log, one file per local day.
.PP
The example station is installed in \fIshare/tarnvik/examples/station\fR beside the
program's \fIbin\fR directory (\fI/usr/share/tarnvik/examples/station\fR from the Debian
package).
.SH ENVIRONMENT
.TP
.B XDG_DATA_HOME
The user's own station is \fI$XDG_DATA_HOME/tarnvik/station\fR
(\fI~/.local/share/tarnvik/station\fR without it).
.TP
.B XDG_DATA_DIRS
Where the example station is looked for after the program's own share directory.
.TP
.B TZ
The local time of the log, the macros and LOCAL timetable lines.
.TP
.B PA_ALSA_PLUGHW
Set to 1, PortAudio opens ALSA's hardware devices through its plug layer, which converts
the rate and the channels for cards that take only their own.
.TP
.B NOTIFY_SOCKET\fR, \fBWATCHDOG_USEC
Set by systemd for a unit of Type=notify: headless, the station says there when its
channels are set up, what it is doing, and, at half of WATCHDOG_USEC, that its engine
still writes blocks (or waits for its sound card).
.SH EXIT STATUS
0 when the station stopped as asked; 1 when the sound card could not be opened at the
start, a WAV file or the log file failed, or another program runs the station (a
supervisor may restart the station; a sound card that fails while the station runs is
opened again by the station itself); 2 for a bad argument, a frequency plan that cannot
work or a Card that names no device.
.SH SEE ALSO
.BR rigctl (1),
.BR systemctl (1),
.BR systemd.exec (5)
)";

}  // namespace

// The version goes between the quotes of the ".TH" line unescaped, so it must hold no double
// quote. The empty pair of quotes before it is the date field, left blank. The same settings feed
// both loops below, which keeps the option entries and the key list in step.
std::string ManPage(const std::string& version, SettingsDescription settings) {
  std::string page = ".TH TARNVIK 1 \"\" \"tarnvik " + version + "\" \"User Commands\"\n";
  page += kBeforeOptions;
  for (const OptionHelp& o : OptionHelps(settings)) {
    // ".TP" makes the next line the tag of an indented paragraph, ".B" sets that tag in bold, and
    // the font changes put the value in italics. A name of "--wav" with the value "FILE" gives ".B
    // \-\-wav \fIFILE\fR"; an option without a value gets its name alone.
    page += ".TP\n.B " + Roff(o.name) + (o.value.empty() ? "" : " \\fI" + Roff(o.value) + "\\fR") + "\n";
    // The full stop is added here, so the description's text should come without one. This text
    // starts a line of its own, the case that Roff's guard for a leading dot or quote is for.
    page += Roff(o.what) + ".";
    if (!o.byDefault.empty()) page += " Default: " + Roff(o.byDefault) + ".";
    page += "\n";
  }
  page += kFilesHead;
  std::string keys;
  for (const SettingDescription& s : settings) {
    // A setting with a null key has no place in the ini file's list. The test must stay ahead of
    // the std::string made from the key below, which may not be built from a null pointer.
    if (!s.iniKey) continue;
    keys += (keys.empty() ? "" : ", ") + std::string(s.iniKey);
  }
  page += Roff(keys) + kAfterIniKeys;
  return page;
}

}  // namespace tarnvik
