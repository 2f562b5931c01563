// Text from the web console on the air: a station rendered on a driven clock into a WAV
// file, the API served while the audio stands still, the file decoded afterwards.
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include "audio/wav_file.h"
#include "driven_station.h"
#include "psk_demod.h"
#include "signal_fixtures.h"
#include "web_rig.h"

namespace tarnvik {
namespace {

// Runs a whole station against a WAV-writing device and a driven clock, sends it text over HTTP,
// then demodulates the finished file to see which tone carried the text. RenderTo moves audio and
// time together, stepping the clock by the samples already played, so both stand still between its
// calls while the test talks to the API. The station's scope closes before the file is read, so
// stopping and teardown are complete by then.
constexpr int kRate = 8000;

// A driven station with the web console on loopback.
class RenderedWebStation : public testkit::DrivenStation {
 public:
  RenderedWebStation(const QString& wav, double seconds, const QString& directory)
      : DrivenStation(wav, kRate, seconds, directory) {
    Make(Wiring());
    StationOptions options;
    options.settings.callsign = "N0WEB";
    options.telnetPortBase = 0;
    options.webAddress = "127.0.0.1:0";
    Run(options, false);
  }
};

TEST(WebAir, TextSentThroughTheApiDecodesFromTheChannelsTone) {
  QTemporaryDir dir;
  AddUser(dir.filePath(kWebUsersFile), "op", "op-password", 0xFFFFFFFFu, false);
  const QByteArray typed = " cq cq de web n0web pse k ";
  QString onAir;
  {
    RenderedWebStation live("live.wav", 40.0, dir.path());
    ASSERT_TRUE(live.boxes.isEmpty()) << live.boxes.join('|').toStdString();
    ASSERT_NE(live.station->Web(), nullptr);
    live.RenderTo(2.0);
    WebClient c{live.station->Web()->Port(), false, {}, {}};
    ASSERT_EQ(c.Login("op", "op-password").status, 200);
    // Channel 3 is off: the text switches it on as a telnet user's typing does.
    const HttpReply sent = c.Request("POST", "/api/channels/3/text",
                                     "{\"text\":\"" + typed + "^C\",\"macros\":true}");
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    live.RenderTo(40.0);
    const QJsonArray channels = c.Request("GET", "/api/status").Json().value("channels").toArray();
    onAir = channels[2].toObject().value("onAir").toString();
    live.Finish();
  }
  int rate = 0;
  std::vector<std::int16_t> samples;
  std::string why;
  ASSERT_TRUE(ReadWav(dir.filePath("live.wav").toStdString(), rate, samples, &why)) << why;
  const std::vector<double> signal(samples.begin(), samples.end());
  const std::string text = testkit::ReceiveBpsk(signal, rate, 1200.0, testkit::kCarrierPeak * kFullScale);
  EXPECT_NE(text.find(typed.toStdString() + "N0WEB"), std::string::npos) << text;
  // The row's onAir is what went out, from the transmit echo.
  EXPECT_TRUE(onAir.contains(QString::fromLatin1(typed) + "N0WEB")) << onAir.toStdString();
  // Nothing of it on the neighbours' tones.
  EXPECT_EQ(testkit::ReceiveBpsk(signal, rate, 1100.0, testkit::kCarrierPeak * kFullScale).find("cq cq"), std::string::npos);
}

}  // namespace
}  // namespace tarnvik
