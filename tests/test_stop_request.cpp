// Every program ends in order on a signal at any moment: the tests pause it
// there (TANDREL_TEST_PAUSE), send the signal, and look at what it left: the
// exit status, the trace and its temporary, and its last line calls.

#include "sim/sim_bench.h"
#include "stop_request/stop_request.h"
#include "tests/caught_signals.h"
#include "window/window_program.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The test's own program: the window on a bench where no port opens, as on a
// machine without COM1 and COM2, so that start-up shows its message boxes.
constexpr std::string_view withoutPorts = "--window-without-ports";

int windowWithoutPorts(int argc, char *argv[])
{
    installStopRequest(StopProgramKind::Window);
    SimBench bench([](std::string_view) { return std::int16_t{0}; });
    return runWindowProgram(argc, argv, {"tandrel", "The window on a bench without ports.\n"}, bench);
}

struct Ending {
    int status = -1;
    QStringList errors; // stderr's lines that are not the test hook's
    QStringList lineCalls; // the reset and port calls the hook saw, in order
};

QStringList linesAfter(const QStringList &lines, const QString &prefix)
{
    QStringList found;
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    return found;
}

// Runs the program paused at each moment in turn, with the signal sent at
// each; gives how it ended, or nothing if it did not pause there or end.
std::optional<Ending> endAt(const QString &program, const QStringList &arguments, const QStringList &moments,
                            int signal)
{
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("TANDREL_TEST_PAUSE", moments.join(u','));
    // Qt's own warnings, such as the offscreen platform's about a message box.
    environment.insert("QT_LOGGING_RULES", "default.warning=false");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.setReadChannel(QProcess::StandardError);
    QString errors;
    for (const QString &moment : moments) {
        const QString paused = "test pause: " + moment + "\n";
        while (!errors.contains(paused)) {
            if (!process.waitForReadyRead(30000))
                return std::nullopt;
            errors += QString::fromUtf8(process.readAllStandardError());
        }
        kill(pid_t(process.processId()), signal);
    }
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    const QStringList lines =
        (errors + QString::fromUtf8(process.readAllStandardError())).split(u'\n', Qt::SkipEmptyParts);
    QStringList others;
    for (const QString &line : lines)
        if (!line.startsWith("test "))
            others << line;
    return Ending{process.exitCode(), others, linesAfter(lines, "test lines: ")};
}

// A trace written whole: the header, the definitions and the dump's last time.
bool isWholeTrace(const QString &path)
{
    std::ifstream file(path.toStdString());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t lastLine = text.rfind('\n', text.size() - 2);
    return text.starts_with("$date") && text.find("$enddefinitions $end") != std::string::npos
        && text.ends_with("\n") && lastLine != std::string::npos && text[lastLine + 1] == '#';
}

const QStringList released{"TXD 0", "CLOSECOM"};

}

class TestStopRequest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aRequestIsNotedAndErrnoKept_data();
    void aRequestIsNotedAndErrnoKept();
    void everyProgramEndsInOrder_data();
    void everyProgramEndsInOrder();
    void aClosedPipeEndsTheCheckInOrder();
};

void TestStopRequest::init()
{
    forgetStopRequest();
}

void TestStopRequest::aRequestIsNotedAndErrnoKept_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGHUP") << SIGHUP << 129;
    QTest::newRow("SIGINT") << SIGINT << 130;
    QTest::newRow("SIGPIPE") << SIGPIPE << 141;
    QTest::newRow("SIGTERM") << SIGTERM << 143;
}

// The first request is the one the status tells; the handler leaves errno as
// the interrupted code had it, and wakes an event loop.
void TestStopRequest::aRequestIsNotedAndErrnoKept()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    installStopRequest(StopProgramKind::Console);
    const int before = stopRequestCount();
    QVERIFY(!stopRequested());

    errno = EAGAIN;
    std::raise(signal);
    QCOMPARE(errno, EAGAIN);
    std::raise(SIGTERM);

    QVERIFY(stopRequested());
    QCOMPARE(stopStatus(), status);
    QCOMPARE(stopRequestCount(), before + 2);
    char bytes[4];
    QCOMPARE(read(stopRequestDescriptor(), bytes, sizeof bytes), 2);
}

void TestStopRequest::everyProgramEndsInOrder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("moments");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("traced"); // false: no port opened, no trace left
    QTest::addColumn<QString>("error"); // the one line on stderr, if any

    const QString check = TANDREL_CHECK;
    const std::array<std::pair<const char *, int>, 4> consoleSignals{
        {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGPIPE", SIGPIPE}}};
    const std::array<std::pair<const char *, QStringList>, 5> checkMoments{{
        {"before the checks", {"start"}},
        {"interface loop's held reset", {"txd-on-1"}},
        {"chip check's held reset", {"txd-on-2"}},
        {"power-up's reset pulse", {"txd-on-3"}},
        {"trace's write", {"trace-write"}},
    }};
    for (const auto &[moment, pauses] : checkMoments)
        for (const auto &[name, signal] : consoleSignals)
            QTest::addRow("tandrel-check, %s, %s", moment, name)
                << check << QStringList{"--sim"} << pauses << signal << 128 + signal << (pauses.front() != "start")
                << "tandrel-check: interrupted by " + QString(name)
                       + ": the checks stopped, the chip is out of reset and the port closed";

    const QString sim = TANDREL_SIM;
    const QString self = QCoreApplication::applicationFilePath();
    const std::array<std::pair<const char *, int>, 3> windowSignals{
        {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}}};
    for (const auto &[name, signal] : windowSignals) {
        QTest::addRow("tandrel-sim, start, %s", name) << sim << QStringList{} << QStringList{"start"} << signal << 0
                                                      << false << QString();
        QTest::addRow("tandrel-sim, window up, %s", name)
            << sim << QStringList{} << QStringList{"window"} << signal << 0 << true << QString();
        QTest::addRow("tandrel-sim, second signal in the trace's write, %s", name)
            << sim << QStringList{} << QStringList{"window", "trace-write"} << signal << 0 << true << QString();
        QTest::addRow("no ports, COM Error box, %s", name)
            << self << QStringList{QString::fromUtf8(withoutPorts)} << QStringList{"message-box"} << signal << 0
            << true << QString();
    }
}

// Whenever the request comes, the chip is let out of reset and then the
// port closed, the trace is whole under its name and no temporary is left.
void TestStopRequest::everyProgramEndsInOrder()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, moments);
    QFETCH(int, signal);
    QFETCH(int, status);
    QFETCH(bool, traced);
    QFETCH(QString, error);
    QTemporaryDir directory;
    const QString trace = directory.filePath("bus.vcd");

    const std::optional<Ending> ended = endAt(program, arguments + QStringList{"--trace", trace}, moments, signal);

    QVERIFY(ended);
    QCOMPARE(ended->status, status);
    QCOMPARE(ended->errors, error.isEmpty() ? QStringList{} : QStringList{error});
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files), traced ? QStringList{"bus.vcd"} : QStringList{});
    QVERIFY(!traced || isWholeTrace(trace));
    QCOMPARE(ended->lineCalls.mid(ended->lineCalls.size() - 2), traced ? released : QStringList{});
}

// tandrel-check | head: the reader gone, the next report line raises SIGPIPE,
// which ends the check in order instead of killing it.
void TestStopRequest::aClosedPipeEndsTheCheckInOrder()
{
    QTemporaryDir directory;
    const std::string trace = directory.filePath("bus.vcd").toStdString();
    const std::string errors = directory.filePath("errors").toStdString();
    int output[2];
    QCOMPARE(pipe(output), 0);
    close(output[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT, 0600);
    std::string program = TANDREL_CHECK;
    std::array<std::string, 4> words{program, "--trace", trace, "--sim"};
    std::array<char *, 5> argv{words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    pid_t pid = 0;

    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    close(output[1]);
    posix_spawn_file_actions_destroy(&actions);
    QCOMPARE(spawned, 0);
    int ending = 0;
    QCOMPARE(waitpid(pid, &ending, 0), pid);

    QVERIFY(WIFEXITED(ending));
    QCOMPARE(WEXITSTATUS(ending), 141);
    std::ifstream said(errors);
    std::string line;
    QVERIFY(std::getline(said, line) && line.starts_with("tandrel-check: interrupted by SIGPIPE"));
    QVERIFY(isWholeTrace(QString::fromStdString(trace)));
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files), (QStringList{"bus.vcd", "errors"}));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && argv[1] == withoutPorts) {
        argv[1] = argv[0];
        return windowWithoutPorts(argc - 1, argv + 1);
    }
    QApplication app(argc, argv);
    TestStopRequest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_stop_request.moc"
