// The adapter's handlers of the plug-in's session, image and parameter
// requests, and the poll's release deadline.

#include "AdapterTestSupport.h"

#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/core/FourCC.h"
#include "ipc/ParameterBlob.h"

#include <QSettings>
#include <QSignalSpy>

namespace didora::testing {

// Each test scripts a fake plug-in running in another process and checks what an adapter in this
// process makes of its messages. A command makes the fake post into the channel, the event loop's
// poll hands the message to the adapter, and the test then reads the adapter's getters, stored
// settings and signals. Nothing is handled until the loop turns, so requests the adapter must
// answer go through AskServing or Post, while Ask suits commands the fake answers alone. The two
// hex helpers declared first are defined in ServerProgramTests.cpp, so both sources must be linked
// into one program.
std::string ToHex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHex(const std::string& s);

namespace {

TEST_F(RemoteAdapterTest, QueriesAnswerFromTheSessionAndTheImageRecords)
{
    // 77 is a marker: it must survive the call made without a session and turn into 0 once the
    // session has been announced.
    int32_t model = 77;
    int16_t color[4] = {1, 2, 3, 4};
    adapter->ForegroundColor(model, color);
    EXPECT_EQ(model, 77) << "no session: the colour stays";
    EXPECT_FALSE(adapter->CanOutputOnNewLayer());
    EXPECT_EQ(adapter->FilterBounds(), Rect(0, 0, 0, 0));
    EXPECT_EQ(adapter->ImageDepth(), 0);
    EXPECT_FALSE(adapter->SetCurrentImage(1, false));
    EXPECT_EQ(adapter->PixelFormatOf(boost::shared_ptr<KWImageBuffer>()).colorModel, ColorModelUnspecified);

    // Both spies exist before Announce, so they count the first announcement too: one of each
    // signal by the time Announce returns.
    QSignalSpy added(adapter.get(), &IHostAdapter::FilesAdded);
    QSignalSpy changed(adapter.get(), &IHostAdapter::currentImageChanged);
    Announce();
    adapter->ForegroundColor(model, color);
    EXPECT_EQ(model, 0);
    EXPECT_EQ(std::vector<int16_t>(color, color + 4), (std::vector<int16_t>{200, 100, 50, 255}));
    adapter->BackgroundColor(model, color);
    EXPECT_EQ(std::vector<int16_t>(color, color + 4), (std::vector<int16_t>{10, 20, 30, 255}));
    EXPECT_TRUE(adapter->CanOutputOnNewLayer());
    EXPECT_TRUE(adapter->HostFlag31());
    EXPECT_FALSE(adapter->IsStandalone());
    EXPECT_EQ(adapter->FilterBounds(), Rect(0, 0, 1200, 700));
    // The default image line is "1200 700 2 3": width, height, bytes per sample, samples per
    // pixel. The depth is therefore 2 and the format below has 3 samples.
    EXPECT_EQ(adapter->ImageDepth(), 2);
    EXPECT_EQ(adapter->ImageName(), QStringLiteral("Fake Document"));
    EXPECT_EQ(adapter->ImageState(1), 10075);
    EXPECT_EQ(adapter->ImageIds(), QList<int>{1});
    const PixelFormat format = adapter->PixelFormatOf(boost::shared_ptr<KWImageBuffer>());
    EXPECT_EQ(format.colorModel, ColorModelRGB);
    EXPECT_EQ(format.samplesPerPixel, 3);

    // Announced again: one record, a fresh setting, no second image change.
    adapter->SetImageParameters(1, ParameterMap{{FourCC("Keep"), 1}});
    // The planted 'Keep' entry would still be there if the second announcement left the old
    // setting in place. The added count goes from 1 to 2 while the image change stays at 1.
    Post("add-image 3");
    EXPECT_TRUE(PumpUntil([&] { return added.count() == 2; }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(adapter->ImageParameters(1).contains(FourCC("Keep")));
    EXPECT_EQ(adapter->ImageCount(), 1);
    // A session with the plug-in never removes images.
    adapter->RemoveImages(QList<int>{1});
    EXPECT_EQ(adapter->ImageCount(), 1);
}

TEST_F(RemoteAdapterTest, ImpossibleImageAnnouncementsAreRefused)
{
    Announce("image 1200 700 2 3");
    // A second image that claims three bytes per sample is not taken.
    ASSERT_EQ(fake->Ask("image 10 10 3 3"), "ok");
    // The previous command only changed the fake's own document; this message is what offers it to
    // the adapter.
    Post("add-image 3");
    EXPECT_EQ(adapter->Images().size(), 1u);
    // Still 2 and not 3: the refused announcement has not overwritten the first record either.
    EXPECT_EQ(adapter->ImageDepth(), 2);
}

TEST_F(RemoteAdapterTest, ParametersTravelBothWaysWithTheNewLayerPreference)
{
    bridge = CreateGeneralFilter(adapter.get(), 0);
    ASSERT_NE(bridge, nullptr);
    Announce("image 64 32 1 3");
    ParameterMap sent;
    sent.insert(FourCC("FiMO"), FourCC("Bevl"));
    sent.insert(FourCC("SEna"), QStringLiteral("Mine"));
    sent.insert(FourCC("Unkn"), 3.5);
    // The reply comes from the adapter in this process, so the event loop has to turn while the
    // test waits for it.
    ASSERT_EQ(fake->AskServing("set-params " + ToHex(EncodeParameterBlob(sent))), "result 0");
    EXPECT_EQ(adapter->ImageParameters(1), sent);

    // The preference is cleared first so that the pass with -1 meets a key that was never written.
    // That pass must precede 0, which writes the key: absent gives 'NLnl' 1, a stored 0 gives 0.
    QSettings settings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
    settings.remove(QStringLiteral("FilterDialog"));
    for (const int preference : {-1, 0}) {
        if (preference >= 0)
            settings.setValue(QStringLiteral("FilterDialog/Output On New Layer"), preference);
        settings.sync();
        const std::vector<std::string> got = Words(fake->AskServing("get-params"));
        // Of the six words, the second is the result and the last is the parameter blob in hex.
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[1], "0");
        const ParameterMap back = DecodeParameterBlob(FromHex(got[5]));
        EXPECT_EQ(back.value(FourCC("NLnl")), QVariant(preference < 0 ? 1 : 0)) << "never written: 1";
        EXPECT_EQ(back.value(FourCC("SEna")), QVariant(QStringLiteral("Mine")));
        EXPECT_FALSE(back.contains(FourCC("Unkn"))) << "reduced to the effect's own parameters";
    }
    // Removed again so that the stored preference does not reach later tests.
    settings.remove(QStringLiteral("FilterDialog"));
}

TEST_F(RemoteAdapterTest, APresetReferenceBecomesThePresetsWholeSetting)
{
    // Both settings are fetched before the bridge is created, because FactorySetting makes and
    // destroys a bridge of its own.
    const ParameterMap buttons = FactorySetting(QStringLiteral("Bevel/Buttons"), QStringLiteral("Soft Pillow"));
    const ParameterMap plain = FactorySetting(QStringLiteral("Bevel/"), QStringLiteral("Factory Default"));
    // An empty map would make a case below mean "nothing changes", and two equal maps could not
    // show which preset was loaded.
    ASSERT_FALSE(buttons.isEmpty());
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_NE(buttons, plain);
    bridge = CreateGeneralFilter(adapter.get(), 0);
    ASSERT_NE(bridge, nullptr);
    Announce("image 64 32 1 3");
    // Builds a setting that only names a preset and carries none of its effect parameters. The
    // category goes without the "Bevel/" prefix that FactorySetting is given.
    auto reference = [](const QString& category, const QString& name) {
        ParameterMap map;
        map.insert(FourCC("FiMO"), FourCC("lmbV"));
        map.insert(FourCC("SEca"), category);
        map.insert(FourCC("SEna"), name);
        map.insert(FourCC("SEus"), false);
        return map;
    };
    // The cases share one adapter, so their order counts: the first stores buttons, the second
    // replaces it with plain, and the two refused ones must leave plain in place.
    const struct {
        ParameterMap sent;
        std::string answer;
        ParameterMap stored; // empty: what was stored before stays
    } cases[] = {
        {reference(QStringLiteral("Buttons"), QStringLiteral("Soft Pillow")), "result 0", buttons},
        {reference(QString(), QStringLiteral("Factory Default")), "result 0", plain},
        {reference(QStringLiteral("Buttons"), QStringLiteral("No Such Preset")), "result -1", {}},
        {reference(QStringLiteral("../../../.."), QStringLiteral("passwd")), "result -1", {}},
    };
    for (const auto& c : cases) {
        const ParameterMap before = adapter->ImageParameters(1);
        ASSERT_EQ(fake->AskServing("set-params " + ToHex(EncodeParameterBlob(c.sent))), c.answer);
        const ParameterMap expected = c.stored.isEmpty() ? before : c.stored;
        EXPECT_EQ(adapter->ImageParameters(1), expected) << c.sent.value(FourCC("SEna")).toString().toStdString();
        // The filter's current parameters must follow the image's stored setting, after a refusal
        // as well.
        EXPECT_EQ(GeneralFilter::Instance()->currentParameters, expected);
    }
}

// No session or image is announced here: the bridge alone is enough for this answer.
TEST_F(RemoteAdapterTest, TheNewLayerAnswerNamesTheProductAndTheSetting)
{
    bridge = CreateGeneralFilter(adapter.get(), 0);
    const std::string answer = fake->AskServing("new-layer");
    EXPECT_EQ(answer.rfind("layer Didora|", 0), 0u) << answer;
    const int mode = GeneralFilter::Instance()->NewLayerMode();
    // Mode 2 gives "000", 3 gives "110", 4 gives "101" and any other mode "100". The first operand
    // has to be a std::string, since adding plain chars would sum their codes.
    const std::string flags = std::string(1, mode != 2 ? '1' : '0') + (mode == 3 ? '1' : '0') + (mode == 4 ? '1' : '0');
    EXPECT_NE(answer.find("|" + flags + "|"), std::string::npos) << answer;
}

TEST_F(RemoteAdapterTest, TheReleaseDeadlineHoldsOnlyUntilTheNextRequest)
{
    // -100 stands for "not called yet", which keeps it apart from the expected status 0.
    int ended = -100;
    adapter->SetProcessEnd([&](int status) { ended = status; });
    // 600 seconds cannot run out during the test, so a deadline that is no longer pending was
    // cleared by a message and did not expire.
    Post("release 600");
    EXPECT_TRUE(adapter->ReleasePending());
    EXPECT_TRUE(adapter->incomingChannel()->ownership()) << "the server takes over the plug-in's queues";
    Post("release 600");
    EXPECT_FALSE(adapter->ReleasePending()) << "a second release clears a pending deadline";
    Post("release 0");
    EXPECT_FALSE(adapter->ReleasePending());

    // No deadline is pending at this point, so this release sets a new one of a second, well
    // within the 3000 ms allowed.
    Post("release 1");
    EXPECT_TRUE(PumpUntil([&] { return ended != -100; }, 3000));
    EXPECT_EQ(ended, 0);
}

TEST_F(RemoteAdapterTest, AcknowledgementsAndAbortMessagesSetTheCancelFlag)
{
    // This message has to come first: the flag must still be clear after it, so that the next one
    // is seen to set it.
    Post("post 21");
    EXPECT_FALSE(adapter->CancelRequested()) << "a zero acknowledgement";
    Post("post 36");
    EXPECT_TRUE(adapter->CancelRequested());
    EXPECT_TRUE(adapter->IsAborted());
}

TEST_F(RemoteAdapterTest, HideAndActivateRequestsReachTheApplicationAsTheirSignals)
{
    // The application owns the window: the adapter only reports what the
    // plug-in asks for, once a request.
    QSignalSpy hidden(adapter.get(), &IHostAdapter::hideUI);
    QSignalSpy activated(adapter.get(), &IHostAdapter::activateUI);
    // The counts are running totals, as the spies live through all steps. A signal sent twice in
    // one step makes the next step's exact match impossible: two activations after the first step
    // would fail the second, which expects one.
    const struct {
        const char* command;
        int hides;
        int activations;
    } steps[] = {{"activate", 0, 1}, {"hide-ui", 1, 1}, {"activate", 1, 2}};
    for (const auto& step : steps) {
        ASSERT_EQ(fake->AskServing(step.command), "ok");
        EXPECT_TRUE(PumpUntil([&] { return hidden.count() == step.hides && activated.count() == step.activations; }))
            << step.command;
    }
}

TEST_F(RemoteAdapterTest, ThePollIntervalSlowsOnceTheDialogIsAsked)
{
    // The quick interval holds before any session; the dialog request below raises it from 10 to
    // 100.
    EXPECT_EQ(adapter->PollInterval(), 10);
    Announce("image 64 32 1 3");
    // The dialog needs the image first: the fake plug-in serves its reads.
    ShowTheDialog();
    EXPECT_TRUE(adapter->InputCache());
    EXPECT_EQ(adapter->PollInterval(), 100);
    EXPECT_TRUE(adapter->SessionActive());
}

TEST_F(RemoteAdapterTest, AnExchangeAfterTheDialogDoesNotWaitForTheSlowTick)
{
    // A slow tick that never comes within the test: every request below is
    // served by the quick polls that an exchange starts.
    adapter->SetPollTimes(3600000, 3600000);
    Announce("image 64 32 1 3");
    ShowTheDialog();
    // The first poll time is the interval in use after the dialog, here an hour in milliseconds;
    // the second is how long quick polling lasts.
    EXPECT_EQ(adapter->PollInterval(), 3600000);

    // The dialog's OK: the plug-in asks for the setting (two requests, the
    // second sent once the first is answered), then for the new layer's names.
    adapter->onOK();
    EXPECT_TRUE(adapter->QuickPolling());
    // The 10-second limit is far below the hour-long tick, so an answer in time can only come from
    // the quick polls.
    EXPECT_EQ(Words(fake->AskServing("get-params", 10000)).size(), 6u);
    EXPECT_EQ(fake->AskServing("new-layer", 10000).rfind("layer ", 0), 0u);

    // The quick polls end with their window; the slow tick goes on.
    adapter->SetPollTimes(3600000, 0);
    // With the window cut to 0 the quick polls can stop now; with the earlier value they would
    // have run for an hour.
    EXPECT_TRUE(PumpUntil([&] { return !adapter->QuickPolling(); }));
    EXPECT_EQ(adapter->PollInterval(), 3600000);
}

} // namespace
} // namespace didora::testing
