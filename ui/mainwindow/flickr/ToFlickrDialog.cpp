/*
 * Signs the user in to Flickr and holds the options of an upload in a dialog. Each request returns
 * an id that is kept in a member, and requestFinished hands an answer to the handler whose id it
 * carries. Authenticate is the hub: with a token it asks the service to test it, without one it
 * starts the browser sign-in, which runs through getFrobDone, SubmitVerifier and getTokenDone and
 * comes back to Authenticate. A token that passes the test enables the upload. The options are
 * read from the user's settings when the dialog opens and written back by the destructor.
 */
#include "ui/mainwindow/flickr/ToFlickrDialog.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "image/qt/MessageBoxSeam.h"
#include "sharing/flickr/QtFlickr.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace didora {

// Names the translation context outright, so free functions and lambdas look up the same texts as
// the members.
#define FLICKR_TR(text) QCoreApplication::translate("ToFlickrDialog", text)

namespace {

const QString kGroup = QStringLiteral("Flickr");

/// The longest verification code taken; the service's codes are far shorter.
constexpr int kMaximumVerifierLength = 64;

QSettings UserSettings()
{
    // QSettings cannot be copied, so the object has to be returned straight from this expression.
    return QSettings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
}

QString Link(const QUrl& target, const QString& text)
{
    // The address is percent-encoded and then escaped for HTML, as it stands inside a quoted
    // attribute. The two-argument arg fills both markers in one pass; with two separate calls a
    // "%2F" in the address would be taken for the second marker.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(target.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

ToFlickrDialog::Services ToFlickrDialog::Services::ForProduct()
{
    Services s;
    s.apiKey = ProductIdentity::FlickrApiKey();
    s.sharedSecret = ProductIdentity::FlickrSharedSecret();
    s.groupId = ProductIdentity::FlickrGroupId();
    s.endpoints = QtfEndpoints::Flickr();
    s.webSite = QUrl(QStringLiteral("https://www.flickr.com/"));
    s.store = FlickrCredentialStore::ForProduct();
    return s;
}

ToFlickrDialog::ToFlickrDialog(QWidget* parent, const QList<int>& imageIds_)
    : ToFlickrDialog(parent, imageIds_, Services::ForProduct())
{
}

ToFlickrDialog::ToFlickrDialog(QWidget* parent, const QList<int>& imageIds_, const Services& services_)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      RenderAndSaveToDiskDelegate(nullptr, QString(), QString()), imageIds(imageIds_), services(services_)
{
    setObjectName(QStringLiteral("ToFlickrDialog"));
    setWindowTitle(ProductIdentity::ProductDisplayName() + FLICKR_TR(": Upload to Flickr"));
    // From here on the store is never null, and the sign-in methods use it without a test.
    if (!services.store)
        services.store = FlickrCredentialStore::ForProduct();
    groupId = services.groupId;

    // Has to exist before Configured is called, which also asks the client.
    flickr = new QtFlickr(services.apiKey, services.sharedSecret, services.endpoints, this);
    connect(flickr, &QtFlickr::requestFinished, this, &ToFlickrDialog::requestFinished);
    connect(flickr, &QtFlickr::uploadProgress, this, &ToFlickrDialog::uploadUpdateSlot);

    BuildRows();
    // Follows BuildRows because it writes straight into the widgets made there.
    LoadOptions();

    if (!Configured()) {
        // Nothing can be sent: say so, and offer no upload and no sign-in.
        notConfiguredLabel->show();
        uploadButton->hide();
        changeButton->setEnabled(false);
        return;
    }

    // Opening decision: check a stored token, or ask before signing in.
    credentials = services.store->Load();
    if (!credentials.IsEmpty()) {
        // Deferred until the event loop runs, so the constructor has ended before any answer or
        // message box can reach the dialog.
        QTimer::singleShot(0, this, &ToFlickrDialog::Authenticate);
        return;
    }
    MessageBoxRequest question;
    // The question belongs to the dialog's parent, since the dialog itself is not on screen yet.
    question.parent = parent;
    question.icon = QMessageBox::Question;
    question.title = FLICKR_TR("Authorize for Flickr Access");
    question.text = FLICKR_TR("You need to authorize this product on Flickr so it can upload your photos.\nPress OK "
                              "to launch the authorization or Cancel to go back.");
    question.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    // Cancel is deferred as well: a reject() inside the constructor would come before the dialog
    // is run and could not close it.
    if (MessageBoxSeam::Show(question) == QMessageBox::Ok)
        QTimer::singleShot(0, this, &ToFlickrDialog::Authenticate);
    else
        QTimer::singleShot(0, this, &QDialog::reject);
}

ToFlickrDialog::~ToFlickrDialog()
{
    // Answers must not reach a dialog that is going away (the error box
    // below runs an event loop): the client and its requests go first.
    flickr->disconnect(this);
    delete flickr;
    flickr = nullptr;
    RemoveRunFiles();
    // The widgets are children and are deleted after this body, so their values can still be read.
    // The options are kept after a cancelled dialog too.
    StoreOptions();
    if (!uploadErrors.isEmpty()) {
        MessageBoxRequest box;
        box.parent = this;
        box.icon = QMessageBox::Information;
        box.title = ProductIdentity::ProductDisplayName() + FLICKR_TR(": Upload Errors");
        box.text = uploadErrors;
        box.buttons = QMessageBox::Ok;
        MessageBoxSeam::Show(box);
    }
}

bool ToFlickrDialog::Configured() const
{
    // All three product values are needed, the group id included, even when the user does not want
    // the group pool.
    return !services.apiKey.isEmpty() && !services.sharedSecret.isEmpty() && !services.groupId.isEmpty() &&
           flickr->isConfigured();
}

void ToFlickrDialog::BuildRows()
{
    const QString product = ProductIdentity::ProductDisplayName();
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(10);
    // Keeps the dialog at the size its contents ask for: it grows and shrinks as rows are shown
    // and hidden, and the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    grid = new QGridLayout;
    grid->setVerticalSpacing(20);
    outer->addLayout(grid);

    // Puts a caption into column 0 of the given row; the widgets of that row go into column 1.
    const auto label = [this](const char* text, int row, Qt::Alignment alignment = Qt::AlignRight) {
        auto* l = new QLabel(FLICKR_TR(text), this);
        grid->addWidget(l, row, 0, alignment);
        return l;
    };

    // Row 0: who is signed in.
    label("Welcome:", 0);
    auto* welcome = new QHBoxLayout;
    userNameLabel = new QLabel(FLICKR_TR("Hello      "), this);
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    // The name comes from the service, so it is shown as plain characters and never read as
    // markup.
    userNameLabel->setTextFormat(Qt::PlainText);
    changeButton = new QPushButton(FLICKR_TR("Change"), this);
    changeButton->setObjectName(QStringLiteral("changeButton"));
    changeButton->setAutoDefault(false);
    welcome->setSpacing(12);
    welcome->addWidget(userNameLabel);
    welcome->addWidget(changeButton);
    welcome->addStretch();
    grid->addLayout(welcome, 0, 1);

    // Row 1: the sign-in step, or why nothing can be uploaded.
    verifierBox = new QWidget(this);
    verifierBox->setObjectName(QStringLiteral("verifierBox"));
    auto* verifierRows = new QVBoxLayout(verifierBox);
    verifierRows->setContentsMargins(0, 0, 0, 0);
    auto* verifierHelp = new QLabel(FLICKR_TR("Flickr has opened in your web browser. Authorize the upload there, "
                                              "then paste the code that Flickr shows here:"),
                                    verifierBox);
    verifierHelp->setWordWrap(true);
    verifierRows->addWidget(verifierHelp);
    auto* verifierLine = new QHBoxLayout;
    verifierEdit = new QLineEdit(verifierBox);
    verifierEdit->setObjectName(QStringLiteral("verifierEdit"));
    verifierEdit->setPlaceholderText(FLICKR_TR("123-456-789"));
    signInButton = new QPushButton(FLICKR_TR("Sign In"), verifierBox);
    signInButton->setObjectName(QStringLiteral("signInButton"));
    signInButton->setAutoDefault(false);
    verifierLine->addWidget(verifierEdit, 1);
    verifierLine->addWidget(signInButton);
    verifierRows->addLayout(verifierLine);
    verifierErrorLabel = new QLabel(verifierBox);
    verifierErrorLabel->setObjectName(QStringLiteral("verifierErrorLabel"));
    verifierErrorLabel->setWordWrap(true);
    verifierErrorLabel->setTextFormat(Qt::PlainText);
    verifierErrorLabel->hide();
    verifierRows->addWidget(verifierErrorLabel);
    // Stays hidden until getFrobDone has a request token and opens the browser.
    verifierBox->hide();
    grid->addWidget(verifierBox, 1, 0, 1, 2);
    notConfiguredLabel = new QLabel(FLICKR_TR("Flickr upload is not configured in this installation, so no photos "
                                              "can be uploaded."),
                                    this);
    notConfiguredLabel->setObjectName(QStringLiteral("notConfiguredLabel"));
    notConfiguredLabel->setWordWrap(true);
    notConfiguredLabel->hide();
    // Shares its cells with the sign-in step. The two do not meet, because without a configuration
    // the constructor returns before any sign-in.
    grid->addWidget(notConfiguredLabel, 1, 0, 1, 2);

    // Row 2: the photoset.
    label("Photoset:", 2);
    photoSetCombo = new QComboBox(this);
    photoSetCombo->setObjectName(QStringLiteral("photoSetCombo"));
    photoSetCombo->setEditable(true);
    // A new photoset name may be typed, but Enter does not add it to the list, which then holds
    // only what the code puts there.
    photoSetCombo->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(photoSetCombo, 2, 1);

    // Row 3: who may see the photos, and the group pool.
    label("Permission:", 3, Qt::AlignRight | Qt::AlignTop);
    auto* permissions = new QVBoxLayout;
    auto* visibility = new QHBoxLayout;
    publicCheck = new QCheckBox(FLICKR_TR("Public"), this);
    publicCheck->setObjectName(QStringLiteral("publicCheck"));
    friendsCheck = new QCheckBox(FLICKR_TR("Friends"), this);
    friendsCheck->setObjectName(QStringLiteral("friendsCheck"));
    familyCheck = new QCheckBox(FLICKR_TR("Family"), this);
    familyCheck->setObjectName(QStringLiteral("familyCheck"));
    visibility->addWidget(publicCheck);
    visibility->addSpacing(20);
    visibility->addWidget(friendsCheck);
    visibility->addSpacing(20);
    visibility->addWidget(familyCheck);
    visibility->addStretch();
    permissions->addLayout(visibility);
    groupCheck = new QCheckBox(FLICKR_TR("Add to %1 group pool").arg(product), this);
    groupCheck->setObjectName(QStringLiteral("groupCheck"));
    groupCheck->setToolTip(FLICKR_TR("Add your photos to the %1 group pool").arg(product));
    groupCheck->hide();
    permissions->addWidget(groupCheck);
    // The id is percent-encoded as one path segment: 12@N00 goes in as 12%40N00. The closing slash
    // matters, since "pool/" is resolved against this address below and would replace the id if
    // the slash were missing.
    const QUrl groupPage = services.webSite.resolved(
        QUrl(QStringLiteral("groups/") + QString::fromLatin1(QUrl::toPercentEncoding(groupId)) + QLatin1Char('/')));
    joinGroupLabel = new QLabel(
        FLICKR_TR("Share your pictures! ").toHtmlEscaped() + Link(groupPage, FLICKR_TR("Join our Group!")), this);
    joinGroupLabel->setObjectName(QStringLiteral("joinGroupLabel"));
    joinGroupLabel->setTextFormat(Qt::RichText);
    joinGroupLabel->hide();
    permissions->addWidget(joinGroupLabel);
    grid->addLayout(permissions, 3, 1);

    // Row 4: the size.
    label("Size:", 4);
    sizeCombo = new QComboBox(this);
    sizeCombo->setObjectName(QStringLiteral("sizeCombo"));
    // The item data is the length of the longer side in pixels, with -1 for the original size. The
    // settings keep the position, not the length, so a new order would change the meaning of
    // stored choices.
    sizeCombo->addItem(FLICKR_TR("Original"), -1);
    sizeCombo->addItem(FLICKR_TR("Large (1600 pixels long)"), 1600);
    sizeCombo->addItem(FLICKR_TR("Medium (640 pixels long)"), 640);
    sizeCombo->addItem(FLICKR_TR("Small (320 pixels long)"), 320);
    // Keeps the box no wider than its content asks for, although the column is as wide as the row
    // of options above.
    sizeCombo->setSizePolicy(QSizePolicy::Maximum, sizeCombo->sizePolicy().verticalPolicy());
    grid->addWidget(sizeCombo, 4, 1);

    // Row 5: the tags.
    label("Tag:", 5);
    auto* tags = new QHBoxLayout;
    tagsEdit = new QLineEdit(this);
    tagsEdit->setObjectName(QStringLiteral("tagsEdit"));
    autoTagCheck = new QCheckBox(FLICKR_TR("Auto"), this);
    autoTagCheck->setObjectName(QStringLiteral("autoTagCheck"));
    autoTagCheck->setToolTip(FLICKR_TR("Tag your pictures with %1").arg(QLatin1Char('"') + product + QLatin1Char('"')));
    tags->addWidget(tagsEdit);
    tags->addWidget(autoTagCheck);
    grid->addLayout(tags, 5, 1);

    // Row 6: the buttons.
    auto* buttons = new QHBoxLayout;
    cancelButton = new QPushButton(FLICKR_TR("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    uploadButton = new QPushButton(FLICKR_TR("Upload"), this);
    uploadButton->setObjectName(QStringLiteral("uploadButton"));
    // Stays off until checkTokenDone has seen the service accept the token.
    uploadButton->setEnabled(false);
    // Only the button made default answers Enter, wherever the focus is.
    cancelButton->setAutoDefault(false);
    uploadButton->setAutoDefault(false);
    buttons->addWidget(cancelButton);
    buttons->addStretch();
    buttons->addWidget(uploadButton);
    grid->addLayout(buttons, 6, 1);
    // Until there is something to sign in with or to upload, Enter cancels; ShowVerifierStep and
    // checkTokenDone move the default on.
    cancelButton->setDefault(true);

    // Rows 7 to 9: shown while and after a run.
    auto* waitLabel = new QLabel(FLICKR_TR("While you\n  wait..."), this);
    // No member holds this label, nor the "All done!" label below, so other methods have to find
    // them by object name.
    waitLabel->setObjectName(QStringLiteral("waitLabel"));
    waitLabel->hide();
    grid->addWidget(waitLabel, 7, 0, Qt::AlignRight);
    const QUrl poolPage = groupPage.resolved(QUrl(QStringLiteral("pool/")));
    poolLinkLabel = new QLabel(Link(poolPage, FLICKR_TR("See what others are doing!")), this);
    poolLinkLabel->setObjectName(QStringLiteral("poolLinkLabel"));
    poolLinkLabel->setTextFormat(Qt::RichText);
    // This label opens its page by itself. The group and picture links send linkActivated instead,
    // so their slots can do more than open a page.
    poolLinkLabel->setOpenExternalLinks(true);
    poolLinkLabel->hide();
    grid->addWidget(poolLinkLabel, 7, 1);
    auto* allDoneLabel = new QLabel(FLICKR_TR("All done!"), this);
    allDoneLabel->setObjectName(QStringLiteral("allDoneLabel"));
    allDoneLabel->hide();
    grid->addWidget(allDoneLabel, 8, 0, Qt::AlignRight);
    // Resolving "/" gives the root of the web site, whatever path its address has.
    picturesLinkLabel = new QLabel(Link(services.webSite.resolved(QUrl(QStringLiteral("/"))),
                                        FLICKR_TR("Click here to see your pictures in Flickr!")),
                                   this);
    picturesLinkLabel->setObjectName(QStringLiteral("picturesLinkLabel"));
    picturesLinkLabel->setTextFormat(Qt::RichText);
    picturesLinkLabel->hide();
    grid->addWidget(picturesLinkLabel, 8, 1);
    progressLabel = new QLabel(FLICKR_TR("Progress:"), this);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->hide();
    grid->addWidget(progressLabel, 9, 0, Qt::AlignRight);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // The bar counts in percent.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->hide();
    grid->addWidget(progressBar, 9, 1);

    connect(changeButton, &QPushButton::clicked, this, &ToFlickrDialog::ChangeUser);
    connect(cancelButton, &QPushButton::clicked, this, &ToFlickrDialog::cancelUpload);
    connect(uploadButton, &QPushButton::clicked, this, &ToFlickrDialog::ProcessAndUpload);
    connect(joinGroupLabel, &QLabel::linkActivated, this, &ToFlickrDialog::launchGroupPage);
    connect(picturesLinkLabel, &QLabel::linkActivated, this, &ToFlickrDialog::linkClicked);
    connect(signInButton, &QPushButton::clicked, this, &ToFlickrDialog::SubmitVerifier);
}

void ToFlickrDialog::LoadOptions()
{
    QSettings settings = UserSettings();
    settings.beginGroup(kGroup);
    // Sets only the text of the edit field; the list of sets is still empty, as it is asked for
    // after sign-in.
    photoSetCombo->setEditText(settings.value(QStringLiteral("Photoset")).toString());
    tagsEdit->setText(settings.value(QStringLiteral("tags")).toString());
    autoTagCheck->setChecked(settings.value(QStringLiteral("AddOurTag"), true).toBool());
    publicCheck->setChecked(settings.value(QStringLiteral("Public"), true).toBool());
    friendsCheck->setChecked(settings.value(QStringLiteral("Friends"), false).toBool());
    familyCheck->setChecked(settings.value(QStringLiteral("Family"), false).toBool());
    groupCheck->setChecked(settings.value(QStringLiteral("AddToOurGroup"), true).toBool());
    // An index that names no size leaves none chosen: images keep their size.
    bool ok = false;
    // A first run has no entry and takes position 2, "Medium (640 pixels long)". A stored 9 or
    // "abc" gives -1, which StoreOptions writes back and which is read as -1 again the next time.
    const int index = settings.value(QStringLiteral("resizeIndex"), 2).toInt(&ok);
    sizeCombo->setCurrentIndex(ok && index >= 0 && index < sizeCombo->count() ? index : -1);
}

void ToFlickrDialog::StoreOptions()
{
    // Keys and types have to match those in LoadOptions, where a renamed key would silently bring
    // back the default.
    QSettings settings = UserSettings();
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("Family"), familyCheck->isChecked());
    settings.setValue(QStringLiteral("Friends"), friendsCheck->isChecked());
    settings.setValue(QStringLiteral("Public"), publicCheck->isChecked());
    settings.setValue(QStringLiteral("AddOurTag"), autoTagCheck->isChecked());
    settings.setValue(QStringLiteral("AddToOurGroup"), groupCheck->isChecked());
    settings.setValue(QStringLiteral("resizeIndex"), sizeCombo->currentIndex());
    settings.setValue(QStringLiteral("Photoset"), photoSetCombo->currentText());
    settings.setValue(QStringLiteral("tags"), tagsEdit->text());
}

void ToFlickrDialog::ShowError(const QString& text)
{
    // Show returns when the user has closed the box, so callers can reject the dialog right after
    // it.
    MessageBoxRequest box;
    box.parent = this;
    box.icon = QMessageBox::Critical;
    box.title = FLICKR_TR("Error in Flickr Upload");
    box.text = text;
    box.buttons = QMessageBox::Ok;
    MessageBoxSeam::Show(box);
}

// --- request routing ---

void ToFlickrDialog::requestFinished(int reqId, QtfResponse data, QtfError err, void*)
{
    // Each kind of request remembers only its latest id. An answer that matches none is dropped,
    // and cancelUpload relies on this when it sets the upload ids to 0.
    if (reqId == uploadRequestId) {
        uploadDone(err, data);
    } else if (reqId == createPhotoSetRequestId) {
        // The answer is taken in before the step is closed, so PhotoSetStepDone finds its result
        // already in place.
        createPhotoSetDone(err, data);
        PhotoSetStepDone();
    } else if (reqId == addPhotoRequestId) {
        // Runs after a failed add as well as a successful one, so one photo cannot hold up the
        // steps that follow.
        PhotoSetStepDone();
    } else if (reqId == frobRequestId) {
        getFrobDone(err, data);
    } else if (reqId == tokenRequestId) {
        getTokenDone(err, data);
    } else if (reqId == checkTokenRequestId) {
        checkTokenDone(err, data);
    } else if (reqId == photoSetListRequestId) {
        getPhotoSetListDone(err, data);
    } else if (reqId == groupListRequestId) {
        getGroupListDone(err, data);
    } else if (reqId == addToGroupRequestId) {
        addToGroupDone();
    }
}

// --- signing in ---

void ToFlickrDialog::Authenticate()
{
    if (!Configured())
        return;
    // Credentials already in memory win, which lets a token that the store could not keep serve
    // until the dialog closes.
    if (credentials.IsEmpty())
        credentials = services.store->Load();
    if (!credentials.IsEmpty()) {
        // The test call below has to be signed with this token, so the client gets it first. The
        // answer goes to checkTokenDone.
        flickr->useAuthToken(credentials.token, credentials.tokenSecret);
        QtfCall call;
        call.method = QStringLiteral("flickr.test.login");
        checkTokenRequestId = flickr->callMethodGet(
            call, {{QStringLiteral("user"), QStringLiteral("id")}, {QStringLiteral("username"), QString()}}, nullptr);
        return;
    }
    // No token anywhere: the sign-in starts with a temporary request token, whose answer goes to
    // getFrobDone.
    frobRequestId = flickr->requestToken(nullptr);
}

void ToFlickrDialog::getFrobDone(const QtfError& err, const QtfResponse& data)
{
    if (err.code != QtfError::NoError) {
        // Both markers are filled in one pass, so a "%2" inside the service's message stays as it
        // is.
        ShowError(
            FLICKR_TR("There has been an error connecting to the Flickr servers.%2Error from Flickr : %1.\n Please "
                      "try again and contact support if the problem persists.\n")
                .arg(err.message, QString(66, QLatin1Char(' '))));
        reject();
        return;
    }
    // Both parts are kept until the user has typed the code, because the exchange in
    // SubmitVerifier needs all three.
    requestTokenValue = data.elements.value(QStringLiteral("oauth_token")).text;
    requestTokenSecret = data.elements.value(QStringLiteral("oauth_token_secret")).text;
    // Asks for write permission, which an upload needs. The user goes on in the browser while the
    // dialog waits with the code field open.
    QDesktopServices::openUrl(flickr->signedAuthUrl(requestTokenValue, QStringLiteral("write")));
    ShowVerifierStep(true);
}

void ToFlickrDialog::ShowVerifierStep(bool show)
{
    // The row is reset whether it is shown or hidden, so a second sign-in starts with an empty
    // field and without the old error.
    verifierEdit->clear();
    verifierErrorLabel->clear();
    verifierErrorLabel->hide();
    // SubmitVerifier turns both off while the code is being exchanged; a later sign-in needs them
    // on again.
    signInButton->setEnabled(true);
    verifierEdit->setEnabled(true);
    verifierBox->setVisible(show);
    if (show) {
        // Enter in the code field signs in.
        signInButton->setDefault(true);
        verifierEdit->setFocus();
    } else {
        // A hidden button must not remain the default; Enter goes back to Cancel until
        // checkTokenDone gives it to Upload.
        cancelButton->setDefault(true);
    }
}

void ToFlickrDialog::SubmitVerifier()
{
    // Ignores a call outside the sign-in step or while a code is already on its way. isHidden
    // looks at the box itself, whereas isVisible would also depend on the dialog being on screen.
    if (verifierBox->isHidden() || !signInButton->isEnabled())
        return;
    // A code copied from a web page often brings white space along; inside,
    // the service's codes hold only letters, digits and dashes.
    const QString verifier = verifierEdit->text().trimmed();
    // Compiled once. "123-456-789" passes and "123 456" fails on its space. The pattern's end mark
    // would also match before a final line break, but trimmed() has already removed one.
    static const QRegularExpression kValid(QStringLiteral("^[A-Za-z0-9._~-]+$"));
    QString problem;
    if (verifier.isEmpty())
        problem = FLICKR_TR("Paste the code that Flickr shows after you have authorized the upload.");
    else if (verifier.size() > kMaximumVerifierLength || !kValid.match(verifier).hasMatch())
        problem = FLICKR_TR("This is not a Flickr code. The code has only letters, digits and dashes (such as "
                            "123-456-789): copy it again from the Flickr page.");
    // Nothing is sent for a code that cannot be right: the step stays open, with the text selected
    // so that the next paste replaces it.
    if (!problem.isEmpty()) {
        verifierErrorLabel->setText(problem);
        verifierErrorLabel->show();
        verifierEdit->selectAll();
        verifierEdit->setFocus();
        return;
    }
    verifierErrorLabel->hide();
    // The code is used once; it does not stay in the field.
    verifierEdit->clear();
    verifierEdit->setEnabled(false);
    // Stays off until ShowVerifierStep runs again, so one code leads to one exchange.
    signInButton->setEnabled(false);
    // Trades the request token, its secret and the code for the lasting token; the answer goes to
    // getTokenDone.
    tokenRequestId = flickr->accessToken(requestTokenValue, requestTokenSecret, verifier, nullptr);
}

void ToFlickrDialog::getTokenDone(const QtfError& err, const QtfResponse& data)
{
    // The request token has served its one exchange, so it is dropped before the result is looked
    // at, after a failure too.
    requestTokenValue.clear();
    requestTokenSecret.clear();
    if (err.code != QtfError::NoError) {
        ShowError(FLICKR_TR("There has been an error authenticating to the Flickr servers.%2Error from Flickr : "
                            "%1.\n Please try again and contact support if the problem persists.\n")
                      .arg(err.message, QString(67, QLatin1Char(' '))));
        reject();
        return;
    }
    ShowVerifierStep(false);
    credentials.token = data.elements.value(QStringLiteral("oauth_token")).text;
    credentials.tokenSecret = data.elements.value(QStringLiteral("oauth_token_secret")).text;
    const QString userName = data.elements.value(QStringLiteral("username")).text;
    flickr->useAuthToken(credentials.token, credentials.tokenSecret);
    {
        // The block ends the settings object here, so the name is written before the message box
        // below can hold things up. checkTokenDone reads it back from there.
        QSettings settings = UserSettings();
        settings.beginGroup(kGroup);
        settings.setValue(QStringLiteral("username"), userName);
    }
    userNameLabel->setText(userName);
    // When the store cannot keep the token (no keyring, or the keyring
    // refused it), it serves this window only; the user hears so once.
    if (!services.store->Save(credentials) && !toldTokenNotKept) {
        // Set before the box is shown. Save is still tried at every later sign-in, but a further
        // failure in this dialog stays silent.
        toldTokenNotKept = true;
        MessageBoxRequest box;
        box.parent = this;
        box.icon = QMessageBox::Information;
        box.title = QCoreApplication::applicationName();
        box.text = FLICKR_TR("Your Flickr authorization could not be stored in a keyring on this computer, so it is "
                             "kept only until this window closes.\nYou will need to authorize this product again the "
                             "next time you upload to Flickr.");
        box.buttons = QMessageBox::Ok;
        MessageBoxSeam::Show(box);
    }
    // A fresh token goes through the same test as a stored one. Authenticate finds it in
    // credentials and does not ask the store, and the timer lets this answer finish first.
    QTimer::singleShot(0, this, &ToFlickrDialog::Authenticate);
}

void ToFlickrDialog::checkTokenDone(const QtfError& err, const QtfResponse&)
{
    if (err.code == QtfError::NoError) {
        QSettings settings = UserSettings();
        settings.beginGroup(kGroup);
        // The name was stored when the user signed in; the answer to the test is not used for it.
        userNameLabel->setText(settings.value(QStringLiteral("username")).toString());
        flickr->useAuthToken(credentials.token, credentials.tokenSecret);
        // An empty list has nothing to upload.
        uploadButton->setEnabled(!imageIds.isEmpty());
        // Enter now uploads. With no images the button stays off and Cancel keeps the default.
        if (uploadButton->isEnabled())
            uploadButton->setDefault(true);
        QtfCall call;
        call.method = QStringLiteral("flickr.photosets.getList");
        // The photosets and the groups are asked for at the same time, and their answers may come
        // in either order, told apart by id. The upload button does not wait for them.
        photoSetListRequestId = flickr->callMethodGet(
            call, {{QStringLiteral("photoset"), QStringLiteral("id")}, {QStringLiteral("title"), QString()}}, nullptr);
        RequestGroupList();
        return;
    }
    MessageBoxRequest box;
    box.parent = this;
    box.icon = QMessageBox::Information;
    box.title = QCoreApplication::applicationName();
    box.text = FLICKR_TR("Failed to authenticate with Flickr.\n\n Message From Flickr: %1\nDo you want to try again?")
                   .arg(err.message);
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    // Yes goes to ChangeUser and not to Authenticate, which would only test the same token again.
    // No closes the dialog. Both wait until this answer has been handled.
    if (MessageBoxSeam::Show(box) == QMessageBox::Yes)
        QTimer::singleShot(0, this, &ToFlickrDialog::ChangeUser);
    else
        QTimer::singleShot(0, this, &QDialog::reject);
}

void ToFlickrDialog::ChangeUser()
{
    if (!Configured())
        return;
    // The store has to be emptied before Authenticate runs: with empty credentials it loads from
    // the store, and would find the old user's token there and skip the sign-in.
    services.store->Remove();
    credentials = FlickrCredentials();
    {
        QSettings settings = UserSettings();
        settings.beginGroup(kGroup);
        // Goes with the token, so the old name cannot be shown for the next user.
        settings.remove(QStringLiteral("username"));
    }
    // Finds no credentials in memory or in the store, and so asks for a new request token.
    Authenticate();
}

// --- cancelling and closing ---

void ToFlickrDialog::cancelUpload()
{
    progressLabel->hide();
    progressBar->hide();
    // Set before reject(), so code that still runs afterwards can tell that the user has given up.
    cancelled = true;
    photoSetId.clear();
    photoSetQueue.clear();
    // With the three ids at 0, answers still under way match nothing in requestFinished and cannot
    // carry the upload on.
    addPhotoRequestId = 0;
    createPhotoSetRequestId = 0;
    uploadRequestId = 0;
    uploadedCount = 0;
    renderedCount = 0;
    // The run's files go at once and not only in the destructor, which calls this again; the
    // method therefore has to bear a second call.
    RemoveRunFiles();
    reject();
}

void ToFlickrDialog::closeEvent(QCloseEvent* event)
{
    // Closing the window is the same as pressing Cancel. reject() in there already ends the
    // dialog, so the event itself is ignored and does not close it a second time.
    cancelUpload();
    event->ignore();
}

void ToFlickrDialog::linkClicked(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link));
    // Following the link to the pictures also ends the dialog, with the accepted result.
    accept();
}

} // namespace didora
