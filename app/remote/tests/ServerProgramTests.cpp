// The real server program driven by the scripted fake plug-in, message by
// message: a whole session, the ways the server ends, and requests a
// plug-in should never send.

#include "RemoteTestSupport.h"

#include "app/PresetLookup.h"
#include "app/StandaloneHostAdapter.h"
#include "effects/framework/GeneralFilter.h"
#include "image/core/FourCC.h"
#include "ipc/ParameterBlob.h"

#include "app/ImageIO.h"
#include "app/tests/fixtures/ImageFixtures.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace didora::testing {

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s.empty() ? "-" : s;
}

std::vector<uint8_t> FromHex(const std::string& s)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size() && s != "-"; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

ParameterMap FactorySetting(const QString& category, const QString& name)
{
    StandaloneHostAdapter host;
    IGeneralFilter* bridge = CreateGeneralFilter(&host, 0);
    PresetSpec spec;
    spec.valid = true;
    spec.factory = true;
    spec.category = category;
    spec.name = name;
    QString error;
    ParameterMap map;
    if (bridge && PresetLookup::Load(*GeneralFilter::Instance(), spec, error).Code() == KWResult::Done)
        map = GeneralFilter::Instance()->currentParameters;
    DestroyGeneralFilter(bridge);
    return map;
}

namespace {

class ServerProgramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (fake) {
            fake->Tell("quit");
            fake->Wait(5000);
        }
        fake.reset();
        // A server left behind by a failed test ends once its plug-in has
        // gone; it comes to this process to be collected.
        if (serverPid > 0 && ::waitpid(serverPid, nullptr, WNOHANG) == 0) {
            for (int i = 0; i < 200 && ::waitpid(serverPid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(serverPid, SIGKILL);
            ::waitpid(serverPid, nullptr, 0);
            platform::SweepDeadObjects();
        }
        if (!channel.empty()) {
            EXPECT_TRUE(ObjectsContaining(channel).empty()) << ::testing::PrintToString(ObjectsContaining(channel));
        }
    }
    /// A fake plug-in with a channel and a running server.
    void Launch()
    {
        fake.reset(new FakePlugIn);
        channel = fake->Connect();
        const std::vector<std::string> launched = Words(fake->Ask(std::string("launch ") + DIDORA_EXECUTABLE, 30000));
        ASSERT_EQ(launched.size(), 2u) << ::testing::PrintToString(launched);
        ASSERT_EQ(launched[0], "ok");
        serverPid = std::stoi(launched[1]);
    }

    /// Waits up to `timeoutMs` for the server (adopted by this process once
    /// its plug-in has gone) to end; its wait status.
    bool CollectServer(int timeoutMs, int& status)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const pid_t done = ::waitpid(serverPid, &status, WNOHANG);
            if (done == serverPid)
                return true;
            if (done != 0 || waited.elapsed() > timeoutMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::unique_ptr<FakePlugIn> fake;
    std::string channel;
    int serverPid = 0;
};

TEST_F(ServerProgramTest, AScriptedSessionRendersAndEndsOnExit)
{
    Launch();
    ASSERT_EQ(fake->Ask("image 300 200 2 3"), "ok");
    ASSERT_EQ(fake->Ask("session"), "ok");
    ASSERT_EQ(fake->Ask("add-image 3"), "ok");
    const ParameterMap setting = FactorySetting(QStringLiteral("Bevel/Buttons"), QStringLiteral("Soft Pillow"));
    ASSERT_TRUE(setting.contains(FourCC("FiMO")));
    ASSERT_EQ(fake->Ask("set-params " + ToHex(EncodeParameterBlob(setting))), "result 0");

    // What the plug-in gets back: the effect's setting with 'NLnl' as an integer.
    const std::vector<std::string> got = Words(fake->Ask("get-params"));
    ASSERT_EQ(got.size(), 6u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[1], "0");
    const std::vector<uint8_t> blob = FromHex(got[5]);
    EXPECT_EQ(std::to_string(blob.size()), got[3]);
    const ParameterMap back = DecodeParameterBlob(blob);
    EXPECT_EQ(back.value(FourCC("NLnl")).type(), QVariant::Int);
    EXPECT_EQ(back.value(FourCC("NLnl")).toInt(), 1);
    EXPECT_EQ(back.value(FourCC("FiMO")), setting.value(FourCC("FiMO")));

    const std::vector<std::string> rendered = Words(fake->Ask("render", 120000));
    ASSERT_GE(rendered.size(), 11u) << ::testing::PrintToString(rendered);
    EXPECT_EQ(rendered[0], "finished");
    EXPECT_EQ(rendered[1], "1");
    EXPECT_EQ(rendered[2], "0") << "render result";
    EXPECT_GT(std::stoi(rendered[4]), 0) << "tiles written";
    EXPECT_EQ(rendered[8], "monotone");
    // The server read the image in one tile, then wrote its tiles back.
    const std::string log = fake->Ask("log");
    EXPECT_EQ(log.rfind("log 16:0,0,300,200:1 ", 0), 0u) << log;
    EXPECT_NE(log.find(" 20:"), std::string::npos) << log;

    ASSERT_EQ(fake->Ask("exit-message"), "ok");
    EXPECT_EQ(fake->Ask("wait-exit 20000", 30000), "exited 0");
}

TEST_F(ServerProgramTest, AnIdleServerEndsAtTheReleaseDeadline)
{
    Launch();
    ASSERT_EQ(fake->Ask("session"), "ok");
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(fake->Ask("release 1"), "ok");
    EXPECT_EQ(fake->Ask("wait-exit 10000", 15000), "exited 0");
    EXPECT_GE(timer.elapsed(), 900);
}

TEST_F(ServerProgramTest, ARequestAfterTheReleaseKeepsTheServer)
{
    Launch();
    ASSERT_EQ(fake->Ask("release 1"), "ok");
    ASSERT_EQ(fake->Ask("session"), "ok");
    EXPECT_EQ(fake->Ask("wait-exit 2500", 5000), "running");
    ASSERT_EQ(fake->Ask("exit-message"), "ok");
    EXPECT_EQ(fake->Ask("wait-exit 20000", 30000), "exited 0");
}

TEST_F(ServerProgramTest, TheServerEndsWhenThePlugInsHostDies)
{
    Launch();
    ASSERT_EQ(fake->Ask("session"), "ok");
    fake->Kill();
    fake.reset();
    // This process adopts the orphaned server and collects it.
    int status = -1;
    ASSERT_TRUE(CollectServer(15000, status)) << "the server did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Both processes are gone: whatever they held, a sweep removes.
    platform::SweepDeadObjects();
}

TEST_F(ServerProgramTest, AServerWhoseHostDiesWhileOutputIsWrittenEndsSoon)
{
    // Several output tiles; the host dies as the first arrives, so the
    // server waits for an acknowledgement, and its queue to the plug-in fills.
    Launch();
    ASSERT_EQ(fake->Ask("image 1300 700 1 3"), "ok");
    ASSERT_EQ(fake->Ask("session"), "ok");
    ASSERT_EQ(fake->Ask("add-image 3"), "ok");
    const ParameterMap setting = FactorySetting(QStringLiteral("Bevel/Buttons"), QStringLiteral("Soft Pillow"));
    ASSERT_EQ(fake->Ask("set-params " + ToHex(EncodeParameterBlob(setting))), "result 0");
    fake->Tell("render-die");
    ASSERT_NE(fake->Wait(120000), -1) << "the plug-in's host did not die";
    fake.reset();
    QElapsedTimer sinceDeath;
    sinceDeath.start();
    int status = -1;
    ASSERT_TRUE(CollectServer(40000, status)) << "the server did not end";
    // Its own rule: 3 s without a request once the host has gone; no wait
    // of 10 s for an acknowledgement or for room in the dead peer's queue.
    EXPECT_LT(sinceDeath.elapsed(), 6000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    platform::SweepDeadObjects();
}

TEST_F(ServerProgramTest, BadRequestsAreAnsweredAndTheServerGoesOn)
{
    Launch();
    ASSERT_EQ(fake->Ask("image 64 64 1 3"), "ok");
    ASSERT_EQ(fake->Ask("session"), "ok");
    ASSERT_EQ(fake->Ask("add-image 3"), "ok");
    // Buffer names that are not the plug-in's own parameter buffers.
    EXPECT_EQ(fake->Ask("set-params-name ../../etc/passwd"), "result -1");
    EXPECT_EQ(fake->Ask("set-params-name SetParams" + std::to_string(serverPid) + "0"), "result -1");
    EXPECT_EQ(fake->Ask("set-params-name SetParams" + std::to_string(fake->pid) + "0"), "result -1")
        << "a name without its token";
    EXPECT_EQ(fake->Ask("set-params-name SetParams" + std::to_string(fake->pid) + "0_Ab3dE9k"), "result -1")
        << "a well-formed name that does not exist";
    // A buffer too small for the setting.
    EXPECT_EQ(Words(fake->Ask("get-params short")).at(1), "-1");
    // A selector nobody handles, then a proper request.
    ASSERT_EQ(fake->Ask("post 26"), "ok");
    EXPECT_EQ(Words(fake->Ask("get-params")).at(1), "0");
    ASSERT_EQ(fake->Ask("exit-message"), "ok");
    EXPECT_EQ(fake->Ask("wait-exit 20000", 30000), "exited 0");
}

/// The 16-bit picture of the comparison: smooth ramps with a ring, so the
/// bevel has edges and shading to work on.
uint16_t Picture(int x, int y, int c)
{
    const int dx = x - 600, dy = y - 350;
    const int ring = (dx * dx + dy * dy) / 97 % 200;
    return static_cast<uint16_t>((x * 23 + y * 31 * (c + 1) + ring * 90 + c * 4000) % 32769);
}

TEST_F(ServerProgramTest, ABevelRenderThroughTheLinkEqualsTheStandaloneProgramsRender)
{
    constexpr int kWidth = 1200, kHeight = 700;
    // The fake plug-in takes paths as words: no blanks in them.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/remote-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("picture.tif"));
    fixtures::TiffOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.bitsPerSample = 16;
    ASSERT_TRUE(fixtures::WriteTiff(input, options, [](int x, int y, uint16_t* samples) {
        for (int c = 0; c < 3; ++c)
            samples[c] = static_cast<uint16_t>((static_cast<uint32_t>(Picture(x, y, c)) * 65535u + 16384u) >> 15);
    }));

    // The host's document holds exactly what the standalone program reads.
    ImageIO read;
    read.Load(input);
    ASSERT_TRUE(read.image);
    ASSERT_EQ(read.image->bytesPerSample, 2);
    const size_t rowLength = static_cast<size_t>(kWidth) * 6;
    QByteArray raw;
    for (int y = 0; y < kHeight; ++y)
        raw.append(reinterpret_cast<const char*>(read.image->RowAddress(y)), static_cast<int>(rowLength));
    const QString rawPath = dir.filePath(QStringLiteral("picture.raw"));
    {
        QFile f(rawPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(raw);
    }

    // The standalone program renders the factory preset over a copy.
    const QString standalone = dir.filePath(QStringLiteral("standalone.tif"));
    ASSERT_TRUE(QFile::copy(input, standalone));
    QProcess program;
    program.start(QStringLiteral(DIDORA_EXECUTABLE),
                  {QStringLiteral("-no-ui"), QStringLiteral("-s:factory|Bevel/Buttons|Soft Pillow"), standalone});
    ASSERT_TRUE(program.waitForFinished(120000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    ImageIO rendered;
    rendered.Load(standalone);
    ASSERT_TRUE(rendered.image);

    // The same preset through the link.
    Launch();
    ASSERT_EQ(fake->Ask("image-raw " + rawPath.toStdString() + " 1200 700 2 3"), "ok")
        << rawPath.toStdString() << " " << QFileInfo(rawPath).size();
    ASSERT_EQ(fake->Ask("session"), "ok");
    ASSERT_EQ(fake->Ask("add-image 3"), "ok");
    const ParameterMap setting = FactorySetting(QStringLiteral("Bevel/Buttons"), QStringLiteral("Soft Pillow"));
    ASSERT_EQ(fake->Ask("set-params " + ToHex(EncodeParameterBlob(setting))), "result 0");
    const std::vector<std::string> done = Words(fake->Ask("render", 120000));
    ASSERT_GE(done.size(), 3u);
    ASSERT_EQ(done[2], "0") << ::testing::PrintToString(done);
    const QString dump = dir.filePath(QStringLiteral("link.raw"));
    ASSERT_EQ(fake->Ask("output-dump " + dump.toStdString()), "ok");
    ASSERT_EQ(fake->Ask("exit-message"), "ok");
    EXPECT_EQ(fake->Ask("wait-exit 20000", 30000), "exited 0");

    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray link = f.readAll();
    ASSERT_EQ(static_cast<size_t>(link.size()), rowLength * kHeight);
    int64_t differences = 0, changed = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* a = rendered.image->RowAddress(y);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(link.constData()) + rowLength * y;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(raw.constData()) + rowLength * y;
        for (size_t i = 0; i < rowLength; ++i) {
            differences += a[i] != b[i];
            changed += a[i] != in[i];
        }
    }
    EXPECT_EQ(differences, 0) << "bytes that differ between the two renders";
    EXPECT_GT(changed, static_cast<int64_t>(rowLength)) << "the bevel changed the picture";
}

TEST_F(ServerProgramTest, AKeptServerRendersAgainAfterACancelledRender)
{
    Launch();
    ASSERT_EQ(fake->Ask("image 1200 700 2 3"), "ok");
    ASSERT_EQ(fake->Ask("session"), "ok");
    ASSERT_EQ(fake->Ask("add-image 3"), "ok");
    const ParameterMap setting = FactorySetting(QStringLiteral("Bevel/Buttons"), QStringLiteral("Soft Pillow"));
    ASSERT_EQ(fake->Ask("set-params " + ToHex(EncodeParameterBlob(setting))), "result 0");
    // The host's user cancels at the first abort poll. The answer travels
    // back while the render goes on, so a fast render may end before it
    // arrives; either way the server holds a cancel when the next render
    // starts.
    ASSERT_EQ(fake->Ask("cancel-on-poll 1"), "ok");
    std::vector<std::string> done = Words(fake->Ask("render", 120000));
    ASSERT_EQ(done.size(), 11u) << ::testing::PrintToString(done);
    EXPECT_TRUE(done[2] == "1" || done[2] == "0") << ::testing::PrintToString(done);
    EXPECT_NE(done[10], "0") << "the host was polled and answered with a cancel";
    // The next render is not cancelled by the last one's cancel.
    ASSERT_EQ(fake->Ask("cancel-on-poll 0"), "ok");
    done = Words(fake->Ask("render", 120000));
    ASSERT_GE(done.size(), 3u);
    EXPECT_EQ(done[2], "0") << ::testing::PrintToString(done);
    ASSERT_EQ(fake->Ask("exit-message"), "ok");
    EXPECT_EQ(fake->Ask("wait-exit 20000", 30000), "exited 0");
}

} // namespace
} // namespace didora::testing
