// The texts a caller is sent: telnet line ends, the product's name, no holder's address.
#include "remote/remote_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnvik {
namespace {

namespace texts = remote_texts;

struct CallerText {
  const char* name;
  QByteArray text;
};

const CallerText kCallerTexts[] = {
    {"Greeting", texts::Greeting(16)},     {"Prompt", texts::Prompt()},
    {"RetryPrompt", texts::RetryPrompt()}, {"Rejection", texts::Rejection()},
    {"BadHost", texts::BadHost()},         {"NotAllowed", texts::NotAllowed()},
    {"Failed", texts::Failed()},           {"Accepted", texts::Accepted(1)},
    {"RightsToWrite", texts::Rights(true)}, {"RightsToRead", texts::Rights(false)},
    {"Help", texts::Help()},               {"Rule", texts::Rule()},
};

// A bare line feed staircases in clients that keep the column (RFC 854 wants CR LF).
TEST(RemoteTexts, EveryLineToTheCallerEndsInCarriageReturnLineFeed) {
  for (const CallerText& c : kCallerTexts) {
    SCOPED_TRACE(c.name);
    for (qsizetype i = 0; i < c.text.size(); ++i) {
      if (c.text[i] == '\n') {
        EXPECT_TRUE(i > 0 && c.text[i - 1] == '\r') << "bare line feed at " << i;
      }
      if (c.text[i] == '\r') {
        EXPECT_TRUE(i + 1 < c.text.size() && c.text[i + 1] == '\n') << "bare CR at " << i;
      }
    }
    // A prompt ends the line where the code is typed; everything else ends its line.
    const bool prompt = c.text.endsWith(':');
    EXPECT_TRUE(prompt || c.text.endsWith("\r\n")) << c.text.toStdString();
  }
}

TEST(RemoteTexts, TheGreetingAndTheLoginNameTarnvikAndTheSpellingHolds) {
  EXPECT_EQ(texts::Greeting(3), "Welcome to Tarnvik, you are connecting to Channel    3\r\n");
  EXPECT_EQ(texts::Accepted(12), "\r\nPassword accepted, you are now connected to Tarnvik Channel   12\r\n");
  EXPECT_EQ(texts::Prompt(), "Please input your authentication code :");
  for (const CallerText& c : kCallerTexts) {
    SCOPED_TRACE(c.name);
    for (const char* slip : {"privledge", "GoodBy\r", "Gateway"}) EXPECT_FALSE(c.text.contains(slip)) << slip;
  }
  EXPECT_TRUE(texts::Rights(true).contains("privilege"));
  EXPECT_TRUE(texts::BadHost().contains("Goodbye\r\n"));
}

TEST(RemoteTexts, TheHelpSaysHowToLeaveAndWhatComesBack) {
  EXPECT_TRUE(texts::Help().contains("close the connection"));
  EXPECT_TRUE(texts::Help().contains("comes back"));
  EXPECT_EQ(texts::Help().count("\r\n"), 1);
}

// The log counts channels from 1, as the window does.
TEST(RemoteTexts, LogLinesNameTheChannelAsTheOperatorCountsIt) {
  EXPECT_EQ(texts::ClosingLine(1), "Telnet Closing Channel 1");
  EXPECT_EQ(texts::SendErrorLine(22, 16), "Telnet::Send socket error 22 Channel 16");
  EXPECT_EQ(texts::FailedLine("10.0.0.5", 1), "Failed [10.0.0.5] on Ch    1");
  EXPECT_EQ(texts::LoginLine("10.0.0.5", 1, true), "Login : 10.0.0.5 on Ch 1 ReadWrite");
}

}  // namespace
}  // namespace tarnvik
