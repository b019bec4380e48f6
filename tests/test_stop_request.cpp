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

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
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

// A console program started with its standard input and output on the given
// descriptors (-1: a closed pipe's write end for output, the test's own
// input) and its stderr into a file.
pid_t spawnProgram(std::vector<std::string> words, int input, int output, const std::string &errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The exit status if the process ends within the limit; else it is killed.
std::optional<int> exitWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    int ending = 0;
    while (waitpid(pid, &ending, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &ending, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(ending) ? std::optional(WEXITSTATUS(ending)) : std::nullopt;
}

// Reads the descriptor until it has given that many lines, for 10 s at most.
bool linesArrive(int descriptor, int count)
{
    std::string text;
    pollfd readable{descriptor, POLLIN, 0};
    while (std::ranges::count(text, '\n') < count) {
        char bytes[256];
        if (poll(&readable, 1, 10000) <= 0)
            return false;
        const ssize_t got = read(descriptor, bytes, sizeof bytes);
        if (got <= 0)
            return false;
        text.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
}

// Whether the process is soon asleep, as in a read that waits, for 2 s at most.
bool fallsAsleep(pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        // "PID (NAME) STATE ...": the name never holds a ") ".
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').last().trimmed().startsWith('S'))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

QStringList fileLines(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                          : QStringList{};
}

// Standard input as tandrel-ctl may wait on it: the test's end to write
// commands to, the program's end, both closed with it.
struct Input {
    int writer = -1;
    int reader = -1;
    ~Input()
    {
        close(writer);
        close(reader);
    }
};

// A pipe filled to the brim, so that the next write waits for a reader.
void fill(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL);
    fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    const std::string bytes(4096, 'x');
    while (write(descriptor, bytes.data(), bytes.size()) > 0) {
    }
    fcntl(descriptor, F_SETFL, flags);
}

// Whether the errors file tells the chip's reset let go within 10 s, and a
// second has passed since.
bool resetTold(const std::string &errors)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fileLines(errors).contains("test lines: TXD 0")) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
}

// Where tandrel-ctl waits when the stop comes.
enum class Wait { Terminal, HeldPipe, FullOutput };

// A terminal: a pty whose slave side is the program's input.
void openTerminal(Input &input)
{
    input.writer = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (input.writer >= 0 && grantpt(input.writer) == 0 && unlockpt(input.writer) == 0)
        input.reader = open(ptsname(input.writer), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// A pipe whose writer, the test, stays open, as a script's that is busy.
void openPipe(Input &input)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        input.reader = ends[0];
        input.writer = ends[1];
    }
}

}

Q_DECLARE_METATYPE(Wait)

class TestStopRequest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void aRequestIsNotedAndErrnoKept_data();
    void aRequestIsNotedAndErrnoKept();
    void everyProgramEndsInOrder_data();
    void everyProgramEndsInOrder();
    void aClosedPipeEndsQuietlyInOrder_data();
    void aClosedPipeEndsQuietlyInOrder();
    void aStopEndsTheWaitForACommand_data();
    void aStopEndsTheWaitForACommand();
    void anIgnoredSignalStaysIgnored_data();
    void anIgnoredSignalStaysIgnored();
    void theChecksReportAnswersAStopAndItsFailure();
};

void TestStopRequest::initTestCase()
{
    defaultStopSignals();
}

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
    // SIGPIPE: the reader of the output left on purpose; nobody is told, as
    // by cat or grep.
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
                << (signal == SIGPIPE ? QString()
                                      : "tandrel-check: interrupted by " + QString(name)
                                            + ": the checks stopped, the chip is out of reset and the port closed");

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

void TestStopRequest::aClosedPipeEndsQuietlyInOrder_data()
{
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<bool>("traced"); // false: it ended at its first line, before any port opened
    QTest::addRow("tandrel-check") << QStringList{TANDREL_CHECK, "--sim"} << false;
    QTest::addRow("tandrel-ctl, a scan") << QStringList{TANDREL_CTL, "--sim", "fm", "scan"} << true;
    QTest::addRow("tandrel-ctl, JSON") << QStringList{TANDREL_CTL, "--json", "--sim", "am", "scan"} << true;
}

// tandrel-check | head, tandrel-ctl | head: the reader gone, the next result
// raises SIGPIPE, which ends the run in order instead of killing it, with the
// status a shell shows for it and, as cat and grep, without a word.
void TestStopRequest::aClosedPipeEndsQuietlyInOrder()
{
    QFETCH(QStringList, program);
    QFETCH(bool, traced);
    QTemporaryDir directory;
    const std::string trace = directory.filePath("bus.vcd").toStdString();
    const std::string errors = directory.filePath("errors").toStdString();
    int output[2];
    QCOMPARE(pipe(output), 0);
    close(output[0]);
    std::vector<std::string> words{program.front().toStdString(), "--trace", trace};
    for (const QString &word : program.mid(1))
        words.push_back(word.toStdString());

    const pid_t pid = spawnProgram(words, -1, output[1], errors);
    close(output[1]);
    QVERIFY(pid > 0);

    QCOMPARE(exitWithin(pid, std::chrono::seconds(30)), std::optional(141));
    QCOMPARE(fileLines(errors), QStringList{});
    QVERIFY(!traced || isWholeTrace(QString::fromStdString(trace)));
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files),
             (traced ? QStringList{"bus.vcd", "errors"} : QStringList{"errors"}));
}

void TestStopRequest::aStopEndsTheWaitForACommand_data()
{
    QTest::addColumn<Wait>("wait");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    const std::array<std::pair<const char *, int>, 3> stops{{{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}}};
    for (const auto &[name, signal] : stops) {
        QTest::addRow("a terminal, %s", name) << Wait::Terminal << signal << QString(name);
        QTest::addRow("a pipe held open, %s", name) << Wait::HeldPipe << signal << QString(name);
        QTest::addRow("a full output pipe, %s", name) << Wait::FullOutput << signal << QString(name);
    }
}

// tandrel-ctl waiting for its next command on a terminal nobody types at, or
// on a pipe whose writer is busy, or waiting to write a result into a full
// pipe nobody reads: a stop ends the wait at once, and the run in order: the
// status a shell shows, the chip out of reset, then the port closed, the
// trace whole.
void TestStopRequest::aStopEndsTheWaitForACommand()
{
    QFETCH(Wait, wait);
    QFETCH(int, signal);
    QFETCH(QString, name);
    QTemporaryDir directory;
    const std::string trace = directory.filePath("bus.vcd").toStdString();
    const std::string errors = directory.filePath("errors").toStdString();
    Input input;
    wait == Wait::Terminal ? openTerminal(input) : openPipe(input);
    QVERIFY(input.reader >= 0);
    int output[2];
    QCOMPARE(pipe2(output, O_CLOEXEC), 0);
    if (wait == Wait::FullOutput)
        fill(output[1]);
    // The hook only tells the line calls: no moment of that name comes.
    setenv("TANDREL_TEST_PAUSE", "none", 1);
    const pid_t pid = spawnProgram({TANDREL_CTL, "--json", "--trace", trace, "--sim"}, input.reader, output[1], errors);
    unsetenv("TANDREL_TEST_PAUSE");
    close(output[1]);
    QVERIFY(pid > 0);

    // Its results, a power-up and where it stands, then asleep: it waits for
    // the next command. Into a full pipe: the power-up's reset told, and a
    // second for the power-up, whose result the write then waits with.
    QCOMPARE(write(input.writer, "fm\n", 3), 3);
    const bool waiting = wait == Wait::FullOutput ? resetTold(errors) : linesArrive(output[0], 2) && fallsAsleep(pid);
    kill(pid, signal);
    const std::optional<int> status = exitWithin(pid, std::chrono::seconds(2));
    close(output[0]);

    QVERIFY(waiting);
    QCOMPARE(status, std::optional(128 + signal));
    const QStringList said = fileLines(errors);
    const QStringList lineCalls = linesAfter(said, "test lines: ");
    QCOMPARE(lineCalls.mid(lineCalls.size() - 2), released);
    QCOMPARE(said.last(), "tandrel-ctl: interrupted by " + name
                              + ": the results so far stand, the chip runs on and the port is closed");
    QVERIFY(isWholeTrace(QString::fromStdString(trace)));
}

void TestStopRequest::anIgnoredSignalStaysIgnored_data()
{
    aRequestIsNotedAndErrnoKept_data();
}

// nohup and a script's background job start a program with SIGHUP or SIGINT
// ignored: it stays so, and the signal asks for no stop. The others are
// still caught.
void TestStopRequest::anIgnoredSignalStaysIgnored()
{
    QFETCH(int, signal);
    std::signal(signal, SIG_IGN);
    installStopRequest(StopProgramKind::Console);

    std::raise(signal);
    const bool requested = stopRequested();
    const bool caught = catches(getpid(), signal);
    const bool othersCaught = catches(getpid(), signal == SIGTERM ? SIGINT : SIGTERM);
    std::signal(signal, SIG_DFL);
    installStopRequest(StopProgramKind::Console);

    QVERIFY(!requested);
    QVERIFY(!caught);
    QVERIFY(othersCaught);
    QVERIFY(catches(getpid(), signal));
}

// tandrel-check's report, written into a full pipe nobody reads, waits only
// until a stop; written where it cannot go, it ends the checks with 74 and
// its reason instead of passing unseen with 0.
void TestStopRequest::theChecksReportAnswersAStopAndItsFailure()
{
    QTemporaryDir directory;
    int output[2];
    QCOMPARE(pipe2(output, O_CLOEXEC), 0);
    fill(output[1]);
    const pid_t blocked = spawnProgram({TANDREL_CHECK, "--sim"}, -1, output[1], directory.filePath("stopped").toStdString());
    close(output[1]);
    QVERIFY(blocked > 0);
    const bool asleep = fallsAsleep(blocked);
    kill(blocked, SIGTERM);
    const std::optional<int> stopped = exitWithin(blocked, std::chrono::seconds(2));
    close(output[0]);
    QVERIFY(asleep);
    QCOMPARE(stopped, std::optional(128 + SIGTERM));

    const std::string errors = directory.filePath("failed").toStdString();
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    QVERIFY(full >= 0);
    const pid_t failing = spawnProgram({TANDREL_CHECK, "--sim"}, -1, full, errors);
    close(full);
    QVERIFY(failing > 0);
    QCOMPARE(exitWithin(failing, std::chrono::seconds(30)), std::optional(74));
    QCOMPARE(fileLines(errors), QStringList{"tandrel-check: cannot write standard output: No space left on device"});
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
