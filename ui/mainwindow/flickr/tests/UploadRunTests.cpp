// The upload run: rendering, the copies and their uploads, the progress bar,
// the photoset and group-pool steps, and everything that can go wrong on the
// way.

#include "ui/controls/testing/QtPrinters.h"
#include "ui/mainwindow/flickr/tests/FlickrDialogTestSupport.h"

#include "sharing/flickr/QtFlickr.h"
#include "sharing/flickr/QtFlickrPrivate.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <optional>

namespace didora::testing {
namespace {

// Drives the upload dialog against a fake server and checks what the server received, what the
// progress bar and message boxes showed, and which files were left. A test opens a dialog, mostly
// through Ready, sets its widgets and the server's hooks, clicks the upload button, waits for the
// end of the run and reads the requests back through Organising and UploadedNames. The server's
// hooks and record and the list of message boxes outlive a single dialog, so the table-driven
// tests reset them from case to case. Upload errors appear while the dialog is being destroyed, so
// tests that expect them destroy it first and look at the boxes afterwards.
class UploadRunTest : public FlickrDialogTest {
public:
    // A member rather than a local so that a server hook in the failure table can reach the
    // running dialog and click its Cancel button. The tests that use Ready keep their dialog in a
    // local instead.
    std::unique_ptr<ToFlickrDialog> m_dialog;

    /// A signed-in dialog for `ids`, ready to upload.
    std::unique_ptr<ToFlickrDialog> Ready(const QList<int>& ids)
    {
        // The sign-in has to be stored before the dialog is opened for it to start as a signed-in
        // one.
        StoreSignIn();
        auto dialog = Open(ids);
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer does not compile with.
        EXPECT_TRUE(WaitReady(*dialog));
        // Drops the requests made while the dialog started, so that counts such as the nine of the
        // full run cover the upload run alone.
        m_server.ClearRecord();
        return dialog;
    }

    /// The photoset and group-pool calls, as "create <title> <primary>",
    /// "add <set> <photo>" and "pool <group> <photo>".
    QStringList Organising() const
    {
        // Calls are listed in the order the server recorded them. Uploads and other kinds are
        // skipped, so the result holds nothing but the filing steps.
        QStringList calls;
        for (const FakeRequest& r : m_server.Requests()) {
            const QString kind = Kind(r);
            if (kind == QStringLiteral("flickr.photosets.create"))
                calls << QStringLiteral("create %1 %2").arg(r.Parameter("title"), r.Parameter("primary_photo_id"));
            else if (kind == QStringLiteral("flickr.photosets.addPhoto"))
                calls << QStringLiteral("add %1 %2").arg(r.Parameter("photoset_id"), r.Parameter("photo_id"));
            else if (kind == QStringLiteral("flickr.groups.pools.add"))
                calls << QStringLiteral("pool %1 %2").arg(r.Parameter("group_id"), r.Parameter("photo_id"));
        }
        return calls;
    }

    // Keeps the calls that start with `prefix`, in their order. The photoset and group chains run
    // side by side and may interleave, so a test compares each chain by itself rather than the
    // mixed list.
    static QStringList Only(const QStringList& calls, const QString& prefix)
    {
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith(prefix))
                found << call;
        return found;
    }

    /// The file names of the uploaded photos, in order.
    QStringList UploadedNames() const
    {
        // Names come from the file parts of the upload bodies; plain form fields are passed over.
        // A request sent twice gives its name twice.
        QStringList names;
        for (const FakeRequest& r : RequestsOf(QStringLiteral("upload")))
            for (const FakeRequest::Part& part : r.Parts())
                if (part.isFile)
                    names << QString::fromUtf8(part.fileName);
        return names;
    }
};

/// A dialog whose copy of one image cannot be written.
class UnwritableCopyDialog : public ToFlickrDialog {
public:
    using ToFlickrDialog::ToFlickrDialog;
    // Sends the second image to a folder that does not exist, so writing its copy fails while the
    // other images take the normal path. This relies on the test images being named photo1.jpg,
    // photo2.jpg and so on.
    QString OutputPathFor(const QString& path) override
    {
        if (path.endsWith(QStringLiteral("photo2.jpg")))
            return QStringLiteral("/nonexistent-folder/photo2.jpg");
        return ToFlickrDialog::OutputPathFor(path);
    }
};

TEST_F(UploadRunTest, AFullRunUploadsRendersFilesThePhotosAndLeavesNothingBehind)
{
    // The images are 400 by 300, so a long side of 320 gives a height of 300 * 320 / 400 = 240,
    // the size checked below.
    auto dialog = Ready(AddImages(3, 400, 300));
    Child<QComboBox>(*dialog, "sizeCombo")->setCurrentIndex(3); // Small: 320 pixels long
    // The blanks around the name are deliberate: the create call and the combo box are both
    // expected to hold "Trip" without them.
    Child<QComboBox>(*dialog, "photoSetCombo")->setEditText(QStringLiteral("  Trip "));
    Child<QLineEdit>(*dialog, "tagsEdit")->setText(QStringLiteral("sunset sea"));
    // Just one of the three boxes is ticked, so a mix-up between the visibility fields would show
    // in the 0, 1, 0 expected below.
    Child<QCheckBox>(*dialog, "publicCheck")->setChecked(false);
    Child<QCheckBox>(*dialog, "friendsCheck")->setChecked(true);
    Child<QCheckBox>(*dialog, "familyCheck")->setChecked(false);
    // The group box is shown for members of the group only. Checking this first keeps the pool
    // expectations from resting on a hidden box.
    ASSERT_FALSE(Child<QCheckBox>(*dialog, "groupCheck")->isHidden());
    Child<QCheckBox>(*dialog, "groupCheck")->setChecked(true);

    auto* bar = Child<QProgressBar>(*dialog, "progressBar");
    std::vector<std::pair<QString, int>> progress;
    // The format is stored with each value because the bar is used for two phases with different
    // maxima, and the format is what tells them apart later.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { progress.emplace_back(bar->format(), v); });
    QStringList runFolders;
    // Used as a probe: returning nullopt leaves the server's usual answer in place. The folder has
    // to be read during the run, since RunFolder() is empty once the run is over.
    m_server.handler = [&](const FakeRequest&) -> std::optional<FakeAnswer> {
        runFolders << dialog->RunFolder();
        return std::nullopt;
    };

    Child<QPushButton>(*dialog, "uploadButton")->click();
    ASSERT_TRUE(WaitDone(*dialog));
    ASSERT_TRUE(WaitIdle(*dialog));

    // Three uploads in the order of the images, each a JPEG at the chosen
    // size, with the tags and visibility of the dialog.
    EXPECT_EQ(UploadedNames(), (QStringList{"photo1.jpg", "photo2.jpg", "photo3.jpg"}));
    for (const FakeRequest& upload : RequestsOf(QStringLiteral("upload"))) {
        // The dialog adds its own quoted tag after those the user typed.
        EXPECT_EQ(upload.Parameter("tags"), QStringLiteral("sunset sea \"Didora\""));
        EXPECT_EQ(upload.Parameter("is_public"), QStringLiteral("0"));
        EXPECT_EQ(upload.Parameter("is_friend"), QStringLiteral("1"));
        EXPECT_EQ(upload.Parameter("is_family"), QStringLiteral("0"));
        for (const FakeRequest::Part& part : upload.Parts()) {
            if (!part.isFile)
                continue;
            QBuffer buffer;
            buffer.setData(part.content);
            // Naming the format makes the reader take the bytes as JPEG. Content of another kind
            // would give an invalid size and fail the comparison.
            QImageReader reader(&buffer, "jpeg");
            EXPECT_EQ(reader.size(), QSize(320, 240));
        }
    }
    // The photoset chain and the group chain each file every photo in
    // upload order, after the last upload was answered.
    const QStringList organising = Organising();
    // The first photo, 1000, becomes the primary photo of the new set and so needs no add call.
    // The other two are added to 777, the id the fake server gives a created set.
    EXPECT_EQ(Only(organising, "create") + Only(organising, "add"),
              (QStringList{"create Trip 1000", "add 777 1001", "add 777 1002"}));
    EXPECT_EQ(Only(organising, "pool"),
              (QStringList{"pool 4242@N20 1000", "pool 4242@N20 1001", "pool 4242@N20 1002"}));
    const QStringList kinds = Kinds();
    EXPECT_EQ(kinds.mid(0, 3), (QStringList{"upload", "upload", "upload"}));
    // 3 uploads, 1 create, 2 adds and 3 pool calls make 9, so an extra or repeated request fails
    // here.
    EXPECT_EQ(kinds.size(), 9);
    EXPECT_EQ(Child<QComboBox>(*dialog, "photoSetCombo")->currentText(), QStringLiteral("Trip"));

    // The bar: up to 600 steps while uploading, never back; then one step
    // per filed photo; "Done" at its maximum.
    ASSERT_FALSE(progress.empty());
    int last = 0;
    int uploadingMaximum = 0;
    for (const auto& [format, value] : progress) {
        // The filing phase counts anew on its own scale, so its values must not enter the check
        // that the bar never goes back.
        if (format != QStringLiteral("Uploading : %p%"))
            continue;
        EXPECT_GE(value, last);
        last = value;
        uploadingMaximum = std::max(uploadingMaximum, value);
    }
    // Also proves that the loop saw the uploading phase: without a matching entry the maximum
    // would still be 0.
    EXPECT_EQ(uploadingMaximum, 600);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(),
                            [](const auto& p) { return p.first == QStringLiteral("Organizing %p%"); }));
    // Two chains of three photos make 6 steps; the create call counts as the step of its primary
    // photo.
    EXPECT_EQ(bar->maximum(), 6);
    EXPECT_EQ(bar->value(), 6);
    EXPECT_EQ(Child<QPushButton>(*dialog, "cancelButton")->text(), QStringLiteral("Close"));
    EXPECT_FALSE(Child<QLabel>(*dialog, "picturesLinkLabel")->isHidden());
    EXPECT_FALSE(Child<QLabel>(*dialog, "allDoneLabel")->isHidden());

    // The copies were in a private folder of the run, which is gone.
    ASSERT_FALSE(runFolders.isEmpty());
    // absolutePath() is the parent of the run folder, so this checks that the folder was made
    // directly inside the test's temporary directory.
    const QFileInfo folder(runFolders.first());
    EXPECT_EQ(folder.absolutePath(), QFileInfo(m_temporary).absoluteFilePath());
    EXPECT_EQ(TemporaryFiles(), QStringList());
    EXPECT_TRUE(dialog->RunFolder().isEmpty());
    EXPECT_TRUE(m_boxes.empty()) << BoxTexts().join('\n').toStdString();
}

// Runs two photos through each combination of photoset name and group membership, and compares the
// exact filing calls, then the error box shown at close.
TEST_F(UploadRunTest, PhotosetsAndTheGroupPool)
{
    // An unset createAnswer keeps the server's usual answer, an empty photoset name means no
    // photoset calls, and an empty errorsAtClose means that no box may appear.
    struct Case {
        const char* name;
        QString photoset;
        bool member;
        std::optional<FakeAnswer> createAnswer;
        QStringList organising; ///< %1 and %2: the ids of the two photos
        QString errorsAtClose;
    };
    // "Beach" is in the list with id 12, so both photos are added to it. "beach" matches no entry,
    // so a set is created from the first photo and the second is added to 777. If creating fails
    // or gives no id, the second photo is not added, as there is no set to add it to.
    const Case cases[] = {
        {"existing photoset", "Beach", false, std::nullopt, {"add 12 %1", "add 12 %2"}, QString()},
        {"same name in other case is a new photoset",
         "beach",
         false,
         std::nullopt,
         {"create beach %1", "add 777 %2"},
         QString()},
        {"creating the photoset fails",
         "Trip",
         false,
         FakeAnswer::RspFail(3, "Photoset limit reached"),
         {"create Trip %1"},
         "Didora: Upload Errors | Error creating Trip Photoset. Photoset limit reached\n"},
        {"creation answer without an id", "Trip", false, FakeAnswer::Rsp("<photoset/>"), {"create Trip %1"}, QString()},
        {"group pool only", "", true, std::nullopt, {"pool 4242@N20 %1", "pool 4242@N20 %2"}, QString()},
        {"not a member: no pool", "", false, std::nullopt, {}, QString()},
    };
    // The fake numbers the photos it takes from 1000 on.
    int photoId = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_server.ClearRecord();
        // The user is then in some other group only. For members nothing is set here, because the
        // end of each pass puts the membership answer back.
        if (!c.member)
            m_server.methodAnswers.insert(QStringLiteral("flickr.groups.pools.getGroups"),
                                          "<groups><group nsid=\"1@N01\"/></groups>");
        m_server.handler = [&](const FakeRequest& r) -> std::optional<FakeAnswer> {
            if (Kind(r) == QStringLiteral("flickr.photosets.create"))
                return c.createAnswer;
            return std::nullopt;
        };
        {
            // The dialog lives in an inner block so that it is destroyed before the boxes are
            // compared: no box may appear during the run, and the upload errors come as the block
            // ends.
            auto dialog = Ready(AddImages(2));
            // The list of photosets, in the order of the answer.
            auto* sets = Child<QComboBox>(*dialog, "photoSetCombo");
            ASSERT_EQ(sets->count(), 2);
            EXPECT_EQ(sets->itemText(0), QStringLiteral("Alps"));
            EXPECT_EQ(sets->itemData(1).toString(), QStringLiteral("12"));
            // The two widgets exclude each other: a member sees the check box, anyone else the
            // link for joining.
            EXPECT_EQ(Child<QLabel>(*dialog, "joinGroupLabel")->isHidden(), c.member);
            EXPECT_EQ(Child<QCheckBox>(*dialog, "groupCheck")->isHidden(), !c.member);
            sets->setEditText(c.photoset);
            Child<QPushButton>(*dialog, "uploadButton")->click();
            ASSERT_TRUE(WaitDone(*dialog));
            ASSERT_TRUE(WaitIdle(*dialog));
            const QString first = QString::number(photoId);
            const QString second = QString::number(photoId + 1);
            // ClearRecord() does not restart the server's numbering. The first case gets 1000 and
            // 1001, the second 1002 and 1003, so the expected ids have to move on with it.
            photoId += 2;
            QStringList expected;
            for (const QString& call : c.organising)
                expected << QString(call).replace(QStringLiteral("%1"), first).replace(QStringLiteral("%2"), second);
            EXPECT_EQ(Organising(), expected);
            EXPECT_TRUE(m_boxes.empty());
        }
        EXPECT_EQ(BoxTexts(), c.errorsAtClose.isEmpty() ? QStringList() : QStringList{c.errorsAtClose});
        EXPECT_EQ(TemporaryFiles(), QStringList());
        // Puts the member answer back for the next case.
        m_server.methodAnswers.insert(QStringLiteral("flickr.groups.pools.getGroups"),
                                      "<groups><group nsid=\"" + kGroupId.toUtf8() + "\"/></groups>");
        // The handler refers to the case of this pass, so it is dropped before the loop moves on.
        m_server.handler = nullptr;
    }
}

// A stored name selects an entry only on an exact match. "Beach" is entry 1; "Trip" is not listed
// and "alps" differs from "Alps" in case, so both give index -1 but stay as the text of the box.
TEST_F(UploadRunTest, TheStoredPhotosetIsChosenFromTheList)
{
    struct Case {
        const char* stored;
        int index;
    };
    for (const Case& c : {Case{"Beach", 1}, Case{"Trip", -1}, Case{"alps", -1}}) {
        SCOPED_TRACE(c.stored);
        // Written before the dialog is opened, since the dialog picks the name up as it starts.
        UserSettings().setValue("Flickr/Photoset", QString::fromLatin1(c.stored));
        auto dialog = Ready(AddImages(1));
        auto* sets = Child<QComboBox>(*dialog, "photoSetCombo");
        EXPECT_EQ(sets->currentIndex(), c.index);
        EXPECT_EQ(sets->currentText(), QString::fromLatin1(c.stored));
    }
}

// One table of failures at each stage: loading, rendering, writing the copy, uploading, making the
// folder, and cancelling. Whatever fails, the run has to end in the stated way, go on with the
// remaining photos where it can, and leave no file behind.
TEST_F(UploadRunTest, EveryRunEndsWhateverFailsAndLeavesNoCopy)
{
    // Done: the run reaches its end, even with photos missing. Rejected: Cancel closes the dialog.
    // Refused: the run does not start and the upload button stays usable.
    enum class End { Done, Rejected, Refused };
    // `images` runs before the dialog is built and `server` once it is ready, so a server fault
    // hits the run and not the sign-in. `server` may be null. The two box texts are matched as
    // parts, and an empty one means that no box may appear at that stage.
    struct Case {
        const char* name;
        std::function<QList<int>(UploadRunTest&)> images;
        std::function<void(UploadRunTest&)> server;
        bool unwritableCopy;
        QStringList uploaded; ///< file names sent
        End end;
        QString duringRun; ///< part of a box shown during the run
        QString atClose;   ///< part of the upload-error box at close
    };
    const auto three = [](UploadRunTest& t) { return t.AddImages(3); };
    // Builds a setup step that gives `answer` to the upload of photo2.jpg and leaves other
    // requests alone. It goes by file name rather than by a count, so a resent request gets the
    // same answer. The answer is captured by value because the handler runs long after this call
    // has returned.
    const auto failUpload2 = [](FakeAnswer answer) {
        return [answer](UploadRunTest& t) {
            t.m_server.handler = [answer](const FakeRequest& r) -> std::optional<FakeAnswer> {
                for (const FakeRequest::Part& part : r.Parts())
                    if (part.isFile && part.fileName == "photo2.jpg")
                        return answer;
                return std::nullopt;
            };
        };
    };
    const QStringList all = {"photo1.jpg", "photo2.jpg", "photo3.jpg"};
    const QStringList noSecond = {"photo1.jpg", "photo3.jpg"};
    FakeAnswer big;
    big.kind = FakeAnswer::Kind::Endless;
    // 50 << 20 is 52,428,800 bytes.
    big.streamBytes = 50 << 20;
    const Case cases[] = {
        {"an image that does not load",
         [](UploadRunTest& t) {
             const QList<int> ids = t.AddImages(3);
             // The file is overwritten after the image was added, so its id stays valid while its
             // content is no picture. The text is flushed when `f` goes out of scope, before the
             // dialog is built.
             QFile f(t.m_host.ImagePath(ids[1]));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not a picture");
             return ids;
         },
         nullptr, false, noSecond, End::Done, "Unable to load", QString()},
        {"an image that does not render",
         [](UploadRunTest& t) {
             const QList<int> ids = t.AddImages(3);
             ParameterMap parameters = t.m_host.ImageParameters(ids[1]);
             // The outcome code travels in the image's own parameters, so just the second image
             // fails to render.
             parameters.insert(PassThroughFilter::kOutcomeCode, -1);
             t.m_host.SetImageParameters(ids[1], parameters);
             return ids;
         },
         nullptr, false, noSecond, End::Done, "could not be rendered", QString()},
        {"a copy that cannot be written", three, nullptr, true, noSecond, End::Done, "Unable to save", QString()},
        {"the last image does not load",
         [](UploadRunTest& t) {
             const QList<int> ids = t.AddImages(2);
             // The failure falls on the last image, where no later image follows to carry the run
             // to its end.
             QFile::remove(t.m_host.ImagePath(ids[1]));
             return ids;
         },
         nullptr,
         false,
         {"photo1.jpg"},
         End::Done,
         "Unable to load",
         QString()},
        {"an upload answered stat=fail", three, failUpload2(FakeAnswer::RspFail(5, "Filetype was not recognised")),
         false, all, End::Done, QString(), "Failed to upload photo photo2.jpg. Filetype was not recognised\n"},
        {"a malformed answer", three, failUpload2(FakeAnswer::Raw(200, "text/xml", "<rsp stat=\"ok\"><photoid>")),
         false, all, End::Done, QString(), "Failed to upload photo photo2.jpg."},
        {"a 50 MB answer", three, failUpload2(big), false, all, End::Done, QString(),
         "Failed to upload photo photo2.jpg."},
        {"the connection reset mid-upload",
         three,
         [](UploadRunTest& t) { t.m_server.resetAfterBodyBytes = 200; },
         false,
         {},
         End::Done,
         QString(),
         "Failed to upload photo photo1.jpg."},
        {"no temporary folder can be made",
         three,
         [](UploadRunTest&) { qputenv("TMPDIR", "/nonexistent-folder"); },
         false,
         {},
         End::Refused,
         "no temporary folder",
         QString()},
        {"Cancel while an upload is in flight",
         three,
         [](UploadRunTest& t) {
             // The upload stays unanswered until Cancel.
             t.m_server.hold = [&t](const FakeRequest& r) {
                 if (Kind(r) != QStringLiteral("upload"))
                     return false;
                 // The click is queued for the event loop instead of being made here, so the
                 // server has finished holding the request before the dialog cancels it.
                 QTimer::singleShot(0, [&t] { t.m_dialog->findChild<QPushButton*>("cancelButton")->click(); });
                 return true;
             };
         },
         false,
         {"photo1.jpg"},
         End::Rejected,
         QString(),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_server.ClearRecord();
        // A case may have replaced any of these hooks or TMPDIR, so they are all set back before
        // the next dialog starts. Without this, the case that breaks TMPDIR would also break the
        // Cancel case after it.
        m_server.handler = nullptr;
        m_server.resetAfterBodyBytes = -1;
        m_server.hold = nullptr;
        qputenv("TMPDIR", QFile::encodeName(m_temporary));
        StoreSignIn();
        const QList<int> ids = c.images(*this);
        // Ready() is not used because the class of the dialog varies; the steps around this line
        // do the same work.
        if (c.unwritableCopy)
            m_dialog = std::make_unique<UnwritableCopyDialog>(nullptr, ids, Services());
        else
            m_dialog = std::make_unique<ToFlickrDialog>(nullptr, ids, Services());
        m_dialog->show();
        ASSERT_TRUE(WaitReady(*m_dialog));
        m_server.ClearRecord();
        // Installed last before the click, after the dialog's own start-up requests were served
        // and cleared from the record.
        if (c.server)
            c.server(*this);
        // Has to exist before the click, or a rejection during the run could be missed.
        QSignalSpy rejected(m_dialog.get(), &QDialog::rejected);
        auto* upload = Child<QPushButton>(*m_dialog, "uploadButton");
        upload->click();
        switch (c.end) {
        case End::Done:
            EXPECT_TRUE(WaitDone(*m_dialog));
            break;
        case End::Rejected:
            EXPECT_TRUE(SpinUntil([&] { return rejected.count() == 1; }));
            break;
        case End::Refused:
            // Checked straight after the click, with no waiting: a refusal is expected to be
            // settled by the time click() returns.
            EXPECT_TRUE(upload->isEnabled());
            break;
        }
        EXPECT_TRUE(WaitIdle(*m_dialog));
        QStringList sent = UploadedNames();
        sent.removeDuplicates(); // the network layer resends a request whose connection broke
        EXPECT_EQ(sent, c.uploaded);
        const QString during = BoxTexts().join(QLatin1Char('\n'));
        if (c.duringRun.isEmpty())
            EXPECT_TRUE(m_boxes.empty()) << during.toStdString();
        else
            EXPECT_TRUE(during.contains(c.duringRun)) << during.toStdString();
        if (c.end == End::Done) {
            // Photos that failed must still be counted by the bar, or it would stop short of its
            // end.
            EXPECT_EQ(Child<QProgressBar>(*m_dialog, "progressBar")->value(),
                      Child<QProgressBar>(*m_dialog, "progressBar")->maximum());
        }
        EXPECT_EQ(TemporaryFiles(), QStringList());
        // Separates the two stages, so that the boxes read below are those shown while the dialog
        // is destroyed.
        m_boxes.clear();
        // The errors of the run are shown while the dialog goes.
        m_dialog.reset();
        const QString atClose = BoxTexts().join(QLatin1Char('\n'));
        if (c.atClose.isEmpty())
            EXPECT_TRUE(m_boxes.empty()) << atClose.toStdString();
        else
            EXPECT_TRUE(atClose.contains(c.atClose)) << atClose.toStdString();
        // Checked a second time because the destructor runs after the first check and must leave
        // nothing either.
        EXPECT_EQ(TemporaryFiles(), QStringList());
    }
}

TEST_F(UploadRunTest, AnEmptyListOffersNoUpload)
{
    StoreSignIn();
    auto dialog = Open({});
    // The group box appears once the server has answered about the groups. Waiting for it shows
    // that the button is disabled because of the empty list and not because the dialog is still
    // starting.
    ASSERT_TRUE(SpinUntil([&] { return !Child<QCheckBox>(*dialog, "groupCheck")->isHidden(); }));
    ASSERT_TRUE(WaitIdle(*dialog));
    EXPECT_FALSE(Child<QPushButton>(*dialog, "uploadButton")->isEnabled());
}

TEST_F(UploadRunTest, OneClickOnCloseEndsTheDialogOnceWhenBothChainsFinish)
{
    // One photo in a new photoset and in the pool: both chains send their
    // one request at once, and each answer ends the run.
    auto dialog = Ready(AddImages(1));
    Child<QComboBox>(*dialog, "photoSetCombo")->setEditText(QStringLiteral("Trip"));
    Child<QPushButton>(*dialog, "uploadButton")->click();
    ASSERT_TRUE(WaitDone(*dialog));
    // Two calls are one create and one pool: the only photo is the primary one of the new set, so
    // no add follows.
    ASSERT_TRUE(SpinUntil([&] { return Organising().size() == 2; }));
    ASSERT_TRUE(WaitIdle(*dialog));
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    Child<QPushButton>(*dialog, "cancelButton")->click();
    // Close accepts the dialog after a finished run. A second signal would mean that the end of
    // each chain had been wired up separately.
    EXPECT_EQ(accepted.count(), 1);
}

TEST_F(UploadRunTest, ThePicturesLinkOpensTheSiteAndAccepts)
{
    auto dialog = Ready(AddImages(1));
    Child<QPushButton>(*dialog, "uploadButton")->click();
    ASSERT_TRUE(WaitDone(*dialog));
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    // Emitting the label's signal stands in for a click on the link.
    emit Child<QLabel>(*dialog, "picturesLinkLabel")->linkActivated(QStringLiteral("https://photos.example/"));
    EXPECT_EQ(accepted.count(), 1);
    ASSERT_FALSE(m_browser.opened.empty());
    EXPECT_EQ(m_browser.opened.back(), QUrl(QStringLiteral("https://photos.example/")));
}

TEST_F(UploadRunTest, JoiningTheGroupIsNoticedByPolling)
{
    // Without a group in the answer the dialog starts with the join link, whose activation sets
    // off the polling.
    m_server.methodAnswers.insert(QStringLiteral("flickr.groups.pools.getGroups"), "<groups/>");
    auto dialog = Ready(AddImages(1));
    auto* join = Child<QLabel>(*dialog, "joinGroupLabel");
    ASSERT_FALSE(join->isHidden());
    emit join->linkActivated(QStringLiteral("https://photos.example/groups/4242%40N20/"));
    // Three queries show that the polling repeats while the answer stays negative; a single check
    // after the click would not get this far.
    ASSERT_TRUE(SpinUntil([&] { return RequestsOf("flickr.groups.pools.getGroups").size() >= 3; }));
    m_server.methodAnswers.insert(QStringLiteral("flickr.groups.pools.getGroups"),
                                  "<groups><group nsid=\"" + kGroupId.toUtf8() + "\"/></groups>");
    auto* group = Child<QCheckBox>(*dialog, "groupCheck");
    ASSERT_TRUE(SpinUntil([&] { return !group->isHidden(); }));
    EXPECT_TRUE(join->isHidden());
    // Taken once the membership has been noticed. The count must stay the same to the end of the
    // test, which shows that the polling has stopped.
    const size_t polls = RequestsOf("flickr.groups.pools.getGroups").size();
    // A poll still planned would fire within one interval of the last
    // answer: a marker of that interval started after it fires after it.
    QTimer marker;
    marker.setSingleShot(true);
    // A coarse timer may fire a little early, which could end the wait before a poll that was
    // still planned.
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy markerFired(&marker, &QTimer::timeout);
    marker.start(Services().groupPollInterval);
    ASSERT_TRUE(SpinUntil([&] { return markerFired.count() == 1; }));
    ASSERT_TRUE(WaitIdle(*dialog));
    EXPECT_EQ(RequestsOf("flickr.groups.pools.getGroups").size(), polls);
    EXPECT_EQ(m_browser.opened.back(), QUrl(QStringLiteral("https://photos.example/groups/4242%40N20/")));
}

} // namespace
} // namespace didora::testing

namespace didora::testing {
namespace {

TEST_F(UploadRunTest, AnswersArrivingWhileTheErrorsAreShownAtCloseAreNotHandled)
{
    auto dialog = Ready(AddImages(1));
    m_server.handler = [](const FakeRequest& r) -> std::optional<FakeAnswer> {
        if (Kind(r) == QStringLiteral("upload"))
            return FakeAnswer::RspFail(5, "Filetype was not recognised");
        return std::nullopt;
    };
    Child<QPushButton>(*dialog, "uploadButton")->click();
    ASSERT_TRUE(WaitDone(*dialog));
    // A new sign-in is under way when the dialog closes; its answer comes
    // while the error box is open.
    m_server.hold = [](const FakeRequest&) { return true; };
    Child<QPushButton>(*dialog, "changeButton")->click();
    ASSERT_TRUE(SpinUntil([&] { return m_server.HeldCount() == 1; }));
    // Forgets pages opened so far, so that an entry found at the end can only come from the
    // closing.
    m_browser.opened.clear();
    // The client goes before the box: the answer then has nowhere to go. Had
    // it stayed, the box waits until the client has taken the answer.
    const QPointer<QtFlickr> client = dialog->findChild<QtFlickr*>();
    // Called when the error box is asked for, in the middle of dialog.reset(). Releasing the
    // answer and then spinning the event loop here gives it every chance to reach a dialog that is
    // half destroyed.
    m_answer = [&](const MessageBoxRequest&) {
        m_server.ReleaseHeld();
        EXPECT_TRUE(SpinUntil([&] { return !client || client->Impl().pending.isEmpty(); }));
        return int(QMessageBox::Ok);
    };
    dialog.reset();
    EXPECT_EQ(
        BoxTexts().join('\n'),
        QStringLiteral("Didora: Upload Errors | Failed to upload photo photo1.jpg. Filetype was not recognised\n"));
    EXPECT_TRUE(m_browser.opened.empty());
}

} // namespace
} // namespace didora::testing
