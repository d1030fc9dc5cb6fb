// The library bindings: loading the engine, playback and WMA libraries from the program's folder
// only, the 122/123/124 failures with their messages, the resolved tables, and the translation
// of the libraries' result codes into messages.
#include "AppConstants.h"
#include "CustomMessageUnit.h"
#include "LibraryBindings.h"
#include "ShellTestSupport.h"
#include "StringTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <future>

namespace {

// The directory macro has to be a string literal, since it is joined to the slash at compile time.
QString Libraries(const char* folder) {
    return QStringLiteral(KR_TEST_LIBRARIES_DIR "/") + QLatin1String(folder);
}

// The name of the exported symbol at `address`, as the dynamic linker sees it.
QString SymbolAt(const void* address) {
    // Three cases give an empty name: a null address, an address in no loaded library, and one in
    // a library where no symbol matches. A comparison with the expected name then fails instead of
    // crashing.
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_sname)
        return {};
    return QString::fromLatin1(info.dli_sname);
}

bool StillMapped(const QString& path) {
    // RTLD_NOLOAD never maps anything: it gives a handle only if the library is already in the
    // process. That handle counts as one more reference, so it is closed again to leave the count
    // as it was.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Loads with a driver that answers any message; returns the texts of the messages shown.
template <typename Library, typename Load>
QStringList LoadAndCollectMessages(Library& library, int& failure, bool& loaded, const QString& folder,
                                   Load load) {
    // The driver has to stand ready before the load starts, because a message shown during the
    // load needs its answer there and then.
    DialogDriver driver;
    driver.Answer(mb::ResultOk);
    loaded = load(library, failure, folder);
    QStringList texts = driver.Texts();
    for (const SeenDialog& dialog : driver.Seen()) {
        // A wrong caption or button count becomes an extra text, so it spoils both kinds of check
        // the tests make: for an empty list and for one exact message.
        if (dialog.caption != kr::kApplicationTitle || dialog.buttons.size() != 1)
            texts << QStringLiteral("<unexpected caption or buttons>");
    }
    return texts;
}

// Builds the expected text from the string resource with the failure's own number and puts the
// file name in, so the tests do not repeat any wording.
QString LoaderMessage(int number, const QString& file) {
    return ResourceMessageText(number, {file}, true);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. The class is defined in a source file, so the moc output has to be
// included at the end.
class BindingsTest : public QObject {
    Q_OBJECT
  private slots:
    void completeEngineResolvesEveryEntryPointByName_data();
    void completeEngineResolvesEveryEntryPointByName();
    void engineFailures_data();
    void engineFailures();
    void engineWithoutSongGrabberStopStillLoads();
    void copyOnTheLibraryPathDoesNotCount();
    void failedReloadReleasesTheLibraryHeldBefore();
    void loadedLibrariesOutliveTheirHandles_data();
    void loadedLibrariesOutliveTheirHandles();

    void playbackLibrary_data();
    void playbackLibrary();
    void wmaLibrary_data();
    void wmaLibrary();

    void engineResults_data();
    void engineResults();
    void playbackResults_data();
    void playbackResults();
    void wmaResults_data();
    void wmaResults();
};

void BindingsTest::completeEngineResolvesEveryEntryPointByName_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("stand-in") << Libraries("complete");
#ifdef KR_REAL_ENGINE_FOLDER
    // Present only when the build names a folder with the real engine; the same checks then run on
    // both libraries.
    QTest::newRow("the engine") << QStringLiteral(KR_REAL_ENGINE_FOLDER);
#endif
}

void BindingsTest::completeEngineResolvesEveryEntryPointByName() {
    QFETCH(QString, folder);
    EngineLibrary engine;
    // Both outputs start at values the load must change, so a loader that forgets to set one is
    // noticed.
    int failure = -1;
    bool loaded = false;
    const QStringList messages = LoadAndCollectMessages(engine, failure, loaded, folder, LoadEngineLibrary);
    QVERIFY(loaded);
    QCOMPARE(failure, 0);
    QVERIFY(messages.isEmpty());
    QVERIFY(engine.IsLoaded());
    QVERIFY(engine.HasSongGrabber());
// The list macro expands this check once for each entry point, so an entry added to the list is
// covered without a change here. Going from the address back to the symbol's name also catches two
// functions stored in each other's place.
#define KR_CHECK(name, required)                                                                             \
    QCOMPARE(SymbolAt(reinterpret_cast<const void*>(engine.name)), QStringLiteral(#name));
    KR_ENGINE_ENTRY_POINTS(KR_CHECK)
#undef KR_CHECK
    QVERIFY(engine.VMGetMaxSupportedEncoders() >= 0);
    std::int32_t left = -1, right = -1;
    QCOMPARE(engine.VMGetRecordingLevel(nullptr, &left, &right), 1); // no session: invalid parameters

    const QString path = folder + QStringLiteral("/libOstinEng.so");
    // Taken before the unload, this shows that the path is right, so the same check after the
    // unload means something.
    QVERIFY(StillMapped(path));
    QVERIFY(UnloadEngineLibrary(engine));
    QVERIFY(!engine.IsLoaded());
    // The unload has to empty the table even though the code stays mapped, so later callers see
    // null and not a live function.
    QVERIFY(!engine.VMStartTimedRecordingEx && !engine.SoundGrabberStopRecording);
    QVERIFY(StillMapped(path));           // threads the engine started may still run its code
    QVERIFY(UnloadEngineLibrary(engine)); // unloading twice is harmless
}

void BindingsTest::engineFailures_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("failure");
    // 124 means no file in the folder, 122 a file that the dynamic linker rejects, and 123 a
    // library that loads but lacks a required function.
    QTest::newRow("file missing") << QStringLiteral("no-engine") << 124;
    QTest::newRow("cannot be loaded") << QStringLiteral("unloadable") << 122;
    QTest::newRow("required entry point missing") << QStringLiteral("no-level") << 123;
}

void BindingsTest::engineFailures() {
    QFETCH(QString, folder);
    QFETCH(int, failure);
    EngineLibrary engine;
    int code = -1;
    // Starts as true, so the check below shows that the loader reported the failure itself.
    bool loaded = true;
    const QStringList messages = LoadAndCollectMessages(
        engine, code, loaded, Libraries(folder.toLatin1().constData()), LoadEngineLibrary);
    QVERIFY(!loaded);
    QCOMPARE(code, failure);
    // Exactly one message is expected, with the failure's number and the library's file name.
    QCOMPARE(messages, QStringList{LoaderMessage(failure, QStringLiteral("libOstinEng.so"))});
    QVERIFY(!engine.IsLoaded());
    QVERIFY(!engine.VMStartTimedRecordingEx);
    // Unlike a library that loaded fully, a rejected one has to leave the process. This matters
    // most for 123, where it was already mapped when the missing function was noticed.
    QVERIFY(!StillMapped(Libraries(folder.toLatin1().constData()) + QStringLiteral("/libOstinEng.so")));
}

// A missing song grabber stop is no failure: the load succeeds without a message, the start
// function is still resolved, and HasSongGrabber() tells callers not to rely on the pair.
void BindingsTest::engineWithoutSongGrabberStopStillLoads() {
    EngineLibrary engine;
    int failure = -1;
    bool loaded = false;
    const QStringList messages =
        LoadAndCollectMessages(engine, failure, loaded, Libraries("no-grabber-stop"), LoadEngineLibrary);
    QVERIFY(loaded);
    QCOMPARE(failure, 0);
    QVERIFY(messages.isEmpty());
    QVERIFY(!engine.HasSongGrabber());
    QVERIFY(engine.SoundGrabberStartRecording);
    QVERIFY(!engine.SoundGrabberStopRecording);
}

void BindingsTest::copyOnTheLibraryPathDoesNotCount() {
    // The test runs with the "elsewhere" folder on LD_LIBRARY_PATH: a load by bare name finds it.
    void* byName = dlopen("libOstinEng.so", RTLD_NOW | RTLD_LOCAL);
    // Guards the test's own premise: with no copy to be found by bare name, the rest would pass
    // without proving anything.
    QVERIFY2(byName, "the test needs a copy of the engine on the library path");
    dlclose(byName);

    // A new, empty folder plays the program's folder, so only a search of the library path could
    // turn up an engine. Getting 124 shows that no such search takes place.
    QTemporaryDir programFolder;
    EngineLibrary engine;
    int failure = -1;
    bool loaded = true;
    const QStringList messages =
        LoadAndCollectMessages(engine, failure, loaded, programFolder.path(), LoadEngineLibrary);
    QVERIFY(!loaded);
    QCOMPARE(failure, 124);
    QCOMPARE(messages, QStringList{LoaderMessage(124, QStringLiteral("libOstinEng.so"))});
}

void BindingsTest::failedReloadReleasesTheLibraryHeldBefore() {
    EngineLibrary engine;
    int failure = -1;
    bool loaded = false;
    LoadAndCollectMessages(engine, failure, loaded, Libraries("complete"), LoadEngineLibrary);
    QVERIFY(loaded);
    // The same object is loaded a second time without an unload between, so the loader itself has
    // to let go of the first library.
    LoadAndCollectMessages(engine, failure, loaded, Libraries("no-level"), LoadEngineLibrary);
    QVERIFY(!loaded);
    QCOMPARE(failure, 123);
    QVERIFY(!engine.IsLoaded());
    // This function was resolved by the first load, so null here shows that the old entries were
    // cleared.
    QVERIFY(!engine.VMStopTimedRecording);
    QVERIFY(!StillMapped(Libraries("no-level") + QStringLiteral("/libOstinEng.so")));
}

void BindingsTest::loadedLibrariesOutliveTheirHandles_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("stand-ins") << Libraries("complete");
#if defined(KR_REAL_ENGINE_FOLDER) && defined(KR_REAL_PLAYBACK_FOLDER)
    // The row needs both real libraries but passes a single folder, from which the test loads the
    // engine and the playback library alike.
    QTest::newRow("the engine and the playback library") << QStringLiteral(KR_REAL_ENGINE_FOLDER);
#endif
}

// At exit the program unloads its libraries while threads they started (an abandoned recording,
// a playback) may still run their code: that code must stay mapped.
void BindingsTest::loadedLibrariesOutliveTheirHandles() {
    QFETCH(QString, folder);
    EngineLibrary engine;
    PlaybackLibrary playback;
    WmaLibrary wma;
    int failure = -1;
    bool loaded = false;
    LoadAndCollectMessages(engine, failure, loaded, folder, LoadEngineLibrary);
    QVERIFY(loaded);
    LoadAndCollectMessages(playback, failure, loaded, folder, LoadPlaybackLibrary);
    QVERIFY(loaded);
    // The WMA library is optional in the folder. Without it the object stays unloaded, and the
    // steps below allow for its null entry.
    const bool hasWma = QFile::exists(folder + QStringLiteral("/libBrekkon.so"));
    if (hasWma) {
        LoadAndCollectMessages(wma, failure, loaded, folder, LoadWmaLibrary);
        QVERIFY(loaded);
    }
    // The functions are copied out now because unloading clears the tables; the copies play the
    // part of code that a running thread is still inside.
    const auto engineEntry = engine.VMGetRecordingLevel;
    const auto playbackEntry = playback.GetPlayBackPosition;
    const auto wmaEntry = wma.GetNumEncodersSupported;

    std::promise<void> unloaded;
    // The async policy forces a real second thread; a deferred task would run only inside get(),
    // on this one. The thread waits for the promise, so its calls come after all three unloads.
    std::future<bool> stillRuns = std::async(std::launch::async, [&, done = unloaded.get_future()]() mutable {
        done.wait();
        std::int32_t left = -1, right = -1;
        std::uint32_t position = 0, count = 0;
        // The engine and playback calls get null handles and should refuse with a nonzero code,
        // while the WMA count should succeed with 0. Had the code been unmapped, the calls would
        // crash and never return.
        return engineEntry(nullptr, &left, &right) != 0 && playbackEntry(nullptr, &position) != 0 &&
               (!wmaEntry || wmaEntry(&count) == 0);
    });
    UnloadWmaLibrary(wma);
    UnloadPlaybackLibrary(playback);
    UnloadEngineLibrary(engine);
    QVERIFY(!engine.IsLoaded() && !playback.IsLoaded() && !wma.IsLoaded());
    // Set only after the tables are known to be empty, which fixes the order between the two
    // threads.
    unloaded.set_value();
    QVERIFY(stillRuns.get());
    QVERIFY(StillMapped(folder + QStringLiteral("/libOstinEng.so")));
    QVERIFY(StillMapped(folder + QStringLiteral("/libMirvane.so")));
}

void BindingsTest::playbackLibrary_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("failure");
    QTest::newRow("complete") << Libraries("complete") << 0;
#ifdef KR_REAL_PLAYBACK_FOLDER
    QTest::newRow("the playback library") << QStringLiteral(KR_REAL_PLAYBACK_FOLDER) << 0;
#endif
    QTest::newRow("entry point missing") << Libraries("playback-no-fileinfo") << 123;
    // This folder serves the engine tests and is expected to hold no playback library, hence 124.
    QTest::newRow("file missing") << Libraries("no-level") << 124;
}

void BindingsTest::playbackLibrary() {
    QFETCH(QString, folder);
    QFETCH(int, failure);
    PlaybackLibrary playback;
    int code = -1;
    bool loaded = false;
    const QStringList messages = LoadAndCollectMessages(playback, code, loaded, folder, LoadPlaybackLibrary);
    QCOMPARE(code, failure);
    // One comparison covers both outcomes: the load and IsLoaded() have to agree with whether the
    // expected code is 0.
    QCOMPARE(loaded, failure == 0);
    QCOMPARE(playback.IsLoaded(), failure == 0);
    if (failure == 0) {
        QVERIFY(messages.isEmpty());
// This list gives only names, with no mark for optional entries, and the row with one function
// missing expects 123.
#define KR_CHECK(name)                                                                                       \
    QCOMPARE(SymbolAt(reinterpret_cast<const void*>(playback.name)), QStringLiteral(#name));
        KR_PLAYBACK_ENTRY_POINTS(KR_CHECK)
#undef KR_CHECK
        UnloadPlaybackLibrary(playback);
        QVERIFY(!playback.StartPlayBack);
    } else {
        QCOMPARE(messages, QStringList{LoaderMessage(failure, QStringLiteral("libMirvane.so"))});
        // After a failure the table has to be as empty as after an unload, even if some functions
        // had been found.
        QVERIFY(!playback.StartPlayBack);
    }
}

void BindingsTest::wmaLibrary_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("failure");
    QTest::newRow("complete") << QStringLiteral("complete") << 0;
    QTest::newRow("entry point missing") << QStringLiteral("wma-no-detail") << 123;
    QTest::newRow("file missing") << QStringLiteral("no-engine") << 124;
}

void BindingsTest::wmaLibrary() {
    QFETCH(QString, folder);
    QFETCH(int, failure);
    WmaLibrary wma;
    int code = -1;
    bool loaded = false;
    const QStringList messages =
        LoadAndCollectMessages(wma, code, loaded, Libraries(folder.toLatin1().constData()), LoadWmaLibrary);
    QCOMPARE(code, failure);
    QCOMPARE(loaded, failure == 0);
    if (failure == 0) {
        QVERIFY(messages.isEmpty());
#define KR_CHECK(name) QCOMPARE(SymbolAt(reinterpret_cast<const void*>(wma.name)), QStringLiteral(#name));
        KR_WMA_ENTRY_POINTS(KR_CHECK)
#undef KR_CHECK
        std::uint32_t count = 99;
        QCOMPARE(wma.GetNumEncodersSupported(&count), 0);
        QCOMPARE(count, 0u);
        UnloadWmaLibrary(wma);
    } else {
        QCOMPARE(messages, QStringList{LoaderMessage(failure, QStringLiteral("libBrekkon.so"))});
    }
    // Both branches end here, so an unloaded library and one that failed to load have to leave the
    // same empty state.
    QVERIFY(!wma.IsLoaded());
    QVERIFY(!wma.ConvertFileToWMA);
}

void BindingsTest::engineResults_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("message");
    // A known code leads to message 5000 plus the code: 15 gives 5015, 228 gives 5228 and 1042
    // gives 6042. The exceptions are 1043 and 1044, which share the messages of 16 and 17. The
    // rows sit at the edges of each range, and the codes just outside, such as 18, 200 and 229,
    // give 0 for no message.
    const std::pair<int, int> rows[] = {
        {0, 5000},    {1, 5001},    {15, 5015},   {16, 5016},   {1043, 5016}, {17, 5017},   {1044, 5017},
        {18, 0},      {200, 0},     {201, 5201},  {202, 5202},  {228, 5228},  {229, 0},     {999, 0},
        {1000, 6000}, {1001, 6001}, {1002, 6002}, {1003, 0},    {1009, 0},    {1010, 6010}, {1018, 6018},
        {1019, 0},    {1029, 0},    {1030, 6030}, {1042, 6042}, {1045, 0},    {-1, 0},
    };
    for (const auto& [code, message] : rows)
        QTest::addRow("%d", code) << code << message;
}

void BindingsTest::engineResults() {
    QFETCH(int, code);
    QFETCH(int, message);
    QCOMPARE(EngineResultToMessage(code), message);
    // Every message an engine failure leads to has its text; success and "no message" have none.
    const bool silent = message == 0 || message == 5000 || message == 6000;
    // Checks both directions: a failure without a text is caught, and so is a text that appears
    // for a silent number.
    QCOMPARE(ResourceString(message).isEmpty(), silent);
}

void BindingsTest::playbackResults_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("message");
    // Codes 1 to 12 map in order to messages 127 to 138. Anything outside, below or above, falls
    // back to 126.
    for (int code = 1; code <= 12; ++code)
        QTest::addRow("%d", code) << code << 126 + code;
    QTest::newRow("0") << 0 << 126;
    QTest::newRow("13") << 13 << 126;
    QTest::newRow("-4") << -4 << 126;
}

void BindingsTest::playbackResults() {
    QFETCH(int, code);
    QFETCH(int, message);
    QCOMPARE(PlaybackResultToMessage(code), message);
    // Even the fallback needs a text, because here 0 is treated as an unknown code and not as a
    // silent success.
    QVERIFY(!ResourceString(message).isEmpty());
}

void BindingsTest::wmaResults_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("message");
    // These do not follow the order of the codes: 3 gives 147 while 5 gives 146 and 6 gives 144,
    // so each pair is written out. Codes 0 and 8 lie outside the table and share message 142 with
    // code 1.
    const std::pair<int, int> rows[] = {{1, 142}, {2, 143}, {3, 147}, {4, 148}, {5, 146},
                                        {6, 144}, {7, 145}, {8, 142}, {0, 142}};
    for (const auto& [code, message] : rows)
        QTest::addRow("%d", code) << code << message;
}

void BindingsTest::wmaResults() {
    QFETCH(int, code);
    QFETCH(int, message);
    QCOMPARE(WmaConversionResultToMessage(code), message);
    // No WMA code is silent, so every row has to lead to a text.
    QVERIFY(!ResourceString(message).isEmpty());
}

KR_QTEST_MAIN(BindingsTest)
#include "tst_bindings.moc"
