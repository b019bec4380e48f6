#include "check/port_checks.h"
#include "fake_sysfs.h"
#include "in_child.h"
#include "open_watch.h"
#include "pty.h"
#include "skip.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(Hold)
Q_DECLARE_METATYPE(std::optional<LinePath>)

namespace {

// Where a row of a test puts the device it checks, given a machine and a pty.
struct FakeMachine;
using Place = std::function<std::string(FakeMachine &, const Pty &)>;

// What /proc/self/ns/pid reads in the machine's first PID namespace, which
// shows every process, and in one of a container's own.
constexpr const char *firstPidNamespace = "pid:[4026531836]";
constexpr const char *containersPidNamespace = "pid:[4026532871]";

// A machine of the test's own: a fake sysfs tree, a /proc of the machine's
// first PID namespace with no processes, an empty lock directory, no
// consoles, root, and COM ports that lead nowhere.
struct FakeMachine {
    FakeMachine()
    {
        const std::string absent = path("absent");
        view.port = {{absent, absent, absent, absent}, {}, sysfs.root};
        view.processes = {path("proc"), path("lock")};
        view.who = Identity{};
        std::filesystem::create_directories(view.processes.lockDir);
        runIn(firstPidNamespace);
    }

    void runIn(const std::string &pidNamespace) const
    {
        const auto link = view.processes.proc / "self" / "ns" / "pid";
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::remove(link);
        std::filesystem::create_symlink(pidNamespace, link);
    }

    std::string path(const char *name) const { return files.filePath(name).toStdString(); }

    QTemporaryDir files;
    FakeSysfs sysfs{path("sys")};
    MachineView view;
};

struct CheckRun {
    bool passed = false;
    QString printed;
};

CheckRun runPortCheck(const std::string &path, const MachineView &machine)
{
    std::ostringstream printed;
    Report report(printed);
    SerialPortLines lines(machine.port);
    const bool passed = checkPort(path, lines, machine, report);
    return {passed, QString::fromStdString(printed.str())};
}

void writeFile(const std::filesystem::path &file, const std::string &text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A process in a fake /proc: its command and, if given, a descriptor on a device.
void addProcess(const FakeMachine &machine, pid_t pid, const std::string &command, const std::string &openFile = {})
{
    const auto process = machine.view.processes.proc / std::to_string(pid);
    writeFile(process / "comm", command + "\n");
    std::filesystem::create_directories(process / "fd");
    if (!openFile.empty())
        std::filesystem::create_symlink(openFile, process / "fd" / "3");
}

// How /proc/locks names a lock on this file.
std::string lockedFile(const std::string &path)
{
    struct stat node {};
    stat(path.c_str(), &node);
    return QString("%1:%2:%3")
        .arg(major(node.st_dev), 2, 16, QChar('0'))
        .arg(minor(node.st_dev), 2, 16, QChar('0'))
        .arg(node.st_ino)
        .toStdString();
}

// A process of its own name that holds the pty with the exclusive lock the
// tool takes, until it is killed.
class LockHolder {
public:
    explicit LockHolder(const std::string &path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, "bench-holder");
            const int port = open(path.c_str(), O_RDWR | O_NOCTTY);
            const char locked = flock(port, LOCK_EX) == 0 ? 1 : 0;
            if (write(ready[1], &locked, 1) == 1)
                for (;;)
                    pause();
            _exit(1);
        }
        char locked = 0;
        holds = pid > 0 && read(ready[0], &locked, 1) == 1 && locked == 1;
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    pid_t pid = -1;
    bool holds = false;
};

constexpr uid_t plainUser = 1000;

// A user who is not root, whose login and group database may list a group.
Identity plainUserWith(gid_t group, bool loginHasGroup, bool databaseHasGroup)
{
    Identity who{plainUser, "tester", {plainUser}, {plainUser}};
    if (loginHasGroup)
        who.loginGroups.push_back(group);
    if (databaseHasGroup)
        who.databaseGroups.push_back(group);
    return who;
}

}

// The Port and Adapter checks and the COM table on ptys, fake sysfs and proc
// trees and injected identities, and the program's exit statuses.
class TestPortChecks : public QObject {
    Q_OBJECT

private slots:
    void refusesWhatCannotCarryTheBus_data();
    void refusesWhatCannotCarryTheBus();
    void namesTheProcessThatHoldsThePort();
    void findsEachHolderOnceStrongestFirst();
    void aStaleLockFileClaimsNothing();
    void aProgramWithThePortMerelyOpenIsAWarning_data();
    void aProgramWithThePortMerelyOpenIsAWarning();
    void aPtyOfTheSameNumberInAnotherDevptsIsNotThePort();
    void holdersOutsideAContainerAreSaidToBeUnseen_data();
    void holdersOutsideAContainerAreSaidToBeUnseen();

    void accessFollowsTheKernelsRule_data();
    void accessFollowsTheKernelsRule();
    void aRefusedUserIsToldWhatToDo_data();
    void aRefusedUserIsToldWhatToDo();
    void anAclCountsAsTheKernelCountsIt_data();
    void anAclCountsAsTheKernelCountsIt();

    void theComTableDescribesEachPortWithoutOpeningIt();
    void theAdapterCheckTellsHowCtsIsRead_data();
    void theAdapterCheckTellsHowCtsIsRead();

    void theProgramsExitStatus_data();
    void theProgramsExitStatus();
};

void TestPortChecks::refusesWhatCannotCarryTheBus_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<bool>("opensThePty");

    QTest::newRow("missing") << Place([](FakeMachine &machine, const Pty &) { return machine.path("absent"); })
                             << "does not exist" << false;
    QTest::newRow("regular file") << Place([](FakeMachine &machine, const Pty &) {
        writeFile(machine.path("file"), "");
        return machine.path("file");
    }) << "is not a device" << false;
    QTest::newRow("not a tty") << Place([](FakeMachine &, const Pty &) { return std::string("/dev/null"); })
                               << "is not a tty" << false;
    QTest::newRow("console") << Place([](FakeMachine &machine, const Pty &pty) {
        machine.view.port.consoles = {makedev(4, 64), pty.device};
        return pty.slave;
    }) << "is the machine's console" << false;
    QTest::newRow("link to the console") << Place([](FakeMachine &machine, const Pty &pty) {
        machine.view.port.consoles = {pty.device};
        std::filesystem::create_symlink(pty.slave, machine.path("serial0"));
        return machine.path("serial0");
    }) << "is the machine's console" << false;
    QTest::newRow("empty built-in slot") << Place([](FakeMachine &machine, const Pty &pty) {
        machine.sysfs.addPlaceholderSlot("ttyS1", pty.device);
        return pty.slave;
    }) << "is a built-in slot with no UART behind it" << false;
    QTest::newRow("no modem lines") << Place([](FakeMachine &, const Pty &pty) { return pty.slave; })
                                    << "has no modem-control lines: a pty, or a TTL cable without them" << true;
}

// A console and an empty slot are refused from their device number and sysfs
// alone: opening them could already move their lines.
void TestPortChecks::refusesWhatCannotCarryTheBus()
{
    QFETCH(Place, place);
    QFETCH(QString, finding);
    QFETCH(bool, opensThePty);
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    const std::string path = place(machine, pty);
    OpenWatch watch(pty.slave);

    const CheckRun run = runPortCheck(path, machine.view);

    QVERIFY(!run.passed);
    QVERIFY2(run.printed.startsWith("[FAIL] Port: " + QString::fromStdString(path) + " " + finding), qPrintable(run.printed));
    QVERIFY(run.printed.contains("look at: "));
    QCOMPARE(watch.sawOpen(), opensThePty);
}

// A real process takes the lock as the tool would; the check finds it
// through /proc/locks and names it by its PID and its command.
void TestPortChecks::namesTheProcessThatHoldsThePort()
{
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    machine.view.processes = ProcessFiles{};
    LockHolder holder(pty.slave);
    QVERIFY(holder.holds);

    const CheckRun run = runPortCheck(pty.slave, machine.view);

    QVERIFY(!run.passed);
    const QString expected = QString("[FAIL] Port: %1 is held by PID %2 (bench-holder) with an exclusive lock\n")
                                 .arg(QString::fromStdString(pty.slave))
                                 .arg(holder.pid);
    QVERIFY2(run.printed.startsWith(expected), qPrintable(run.printed));
}

// A lock outweighs a lock file, which outweighs a descriptor; a process
// waiting for the lock and a POSIX record lock hold nothing the tool minds.
void TestPortChecks::findsEachHolderOnceStrongestFirst()
{
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    const std::string file = lockedFile(pty.slave);
    writeFile(machine.view.processes.proc / "locks",
              "1: FLOCK  ADVISORY  WRITE 4242 " + file + " 0 EOF\n"
              "1: -> FLOCK  ADVISORY  WRITE 4545 " + file + " 0 EOF\n"
              "2: POSIX  ADVISORY  WRITE 4646 " + file + " 0 EOF\n"
              "3: FLOCK  ADVISORY  WRITE 4747 00:05:1 0 EOF\n");
    addProcess(machine, 4242, "minicom", pty.slave);
    addProcess(machine, 4343, "picocom");
    writeFile(machine.view.processes.lockDir / ("LCK.." + std::filesystem::path(pty.slave).filename().string()),
              "      4343\n");
    addProcess(machine, 4444, "cat", pty.slave);
    addProcess(machine, 4545, "waiter");
    addProcess(machine, 4646, "recordlocker");

    const std::vector<PortHolder> expected{{4242, "minicom", Hold::ExclusiveLock},
                                           {4343, "picocom", Hold::LockFile},
                                           {4444, "cat", Hold::OpenWithoutLock}};
    QVERIFY(findPortHolders(pty.slave, machine.view.processes) == expected);
}

void TestPortChecks::aStaleLockFileClaimsNothing()
{
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    writeFile(machine.view.processes.lockDir / ("LCK.." + std::filesystem::path(pty.slave).filename().string()),
              "      4343\n");

    QVERIFY(findPortHolders(pty.slave, machine.view.processes).empty());
}

// Any user may name a process or a link anything: a name that would retitle
// and clear the terminal is shown with its control characters escaped.
void TestPortChecks::aProgramWithThePortMerelyOpenIsAWarning_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("shownCommand");
    QTest::addColumn<QString>("shownLink");

    QTest::newRow("plain names") << QByteArray("cat") << QByteArray() << "cat" << "";
    QTest::newRow("a process named with control characters")
        << QByteArray("\x1b]0;owned\a\x1b[2J") << QByteArray() << "\\x1b]0;owned\\x07\\x1b[2J" << "";
    QTest::newRow("a device named with control characters")
        << QByteArray("cat") << QByteArray("tty\x1b[2J\r") << "cat" << "tty\\x1b[2J\\x0d";
}

// The check goes on past a warning: here to the pty's missing modem lines.
void TestPortChecks::aProgramWithThePortMerelyOpenIsAWarning()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, link);
    QFETCH(QString, shownCommand);
    QFETCH(QString, shownLink);
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    addProcess(machine, 4444, command.toStdString(), pty.slave);
    std::string device = pty.slave;
    QString shownDevice = QString::fromStdString(pty.slave);
    if (!link.isEmpty()) {
        device = machine.files.path().toStdString() + "/" + link.toStdString();
        std::filesystem::create_symlink(pty.slave, device);
        shownDevice = machine.files.path() + "/" + shownLink;
    }

    const CheckRun run = runPortCheck(device, machine.view);

    QVERIFY2(run.printed.startsWith("[warn] Port: PID 4444 (" + shownCommand + ") has " + shownDevice
                                    + " open without a lock\n"),
             qPrintable(run.printed));
    QVERIFY(run.printed.contains("[FAIL] Port: " + shownDevice + " has no modem-control lines"));
    QVERIFY(!run.printed.contains('\x1b') && !run.printed.contains('\a') && !run.printed.contains('\r'));
}

// Every container mounts a devpts instance of its own, whose ptys count from
// 0 as the machine's do: a program there with its pty of the same number open
// (QEMU's serial console, say) does not hold the port. Made real in a child
// with a mount namespace of its own, where a new devpts instance is mounted
// and opened up to the pty's number; both go when the child ends.
void TestPortChecks::aPtyOfTheSameNumberInAnotherDevptsIsNotThePort()
{
    if (geteuid() != 0)
        QSKIP("mounting a devpts instance needs root");
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    const std::string instance = machine.path("pts");
    std::filesystem::create_directories(instance);
    const std::string number = std::filesystem::path(pty.slave).filename().string();
    addProcess(machine, 4444, "qemu-system-x86", instance + "/" + number);
    addProcess(machine, 4545, "cat", pty.slave);

    const auto holders = inChild(As::ThisUser, [&]() -> std::string {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("devpts", instance.c_str(), "devpts", 0, "newinstance,ptmxmode=0600") != 0)
            return "no devpts instance";
        // The masters stay open, and so their ptys, until the child ends.
        for (int index = -1; index < std::stoi(number);) {
            const int master = open((instance + "/ptmx").c_str(), O_RDWR | O_NOCTTY);
            if (master < 0 || ioctl(master, TIOCGPTN, &index) != 0)
                return "no pty " + number + " in the devpts instance";
        }
        std::string names;
        for (const PortHolder &holder : findPortHolders(pty.slave, machine.view.processes))
            names += holder.command + ";";
        return names;
    });

    QVERIFY(holders);
    if (*holders == "no devpts instance")
        TANDREL_SKIP(underCi(), "this machine lets no devpts instance be mounted");
    QCOMPARE(QString::fromStdString(*holders), QStringLiteral("cat;"));
}

// In a PID namespace of its own the check cannot list what runs outside it,
// and says so; where it sees every process it says nothing of the kind.
void TestPortChecks::holdersOutsideAContainerAreSaidToBeUnseen_data()
{
    QTest::addColumn<QString>("pidNamespace");
    QTest::addColumn<bool>("unseen");

    QTest::newRow("the machine's first PID namespace") << firstPidNamespace << false;
    QTest::newRow("a container's own") << containersPidNamespace << true;
}

void TestPortChecks::holdersOutsideAContainerAreSaidToBeUnseen()
{
    QFETCH(QString, pidNamespace);
    QFETCH(bool, unseen);
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    machine.runIn(pidNamespace.toStdString());

    const CheckRun run = runPortCheck(pty.slave, machine.view);

    const QString slave = QString::fromStdString(pty.slave);
    const QString note = "[warn] Port: this runs in a PID namespace of its own (a container's), so programs outside "
                         "it that hold " + slave + " cannot be listed\n";
    QCOMPARE(run.printed.startsWith(note), unseen);
    QVERIFY2(run.printed.contains("[FAIL] Port: " + slave + " has no modem-control lines"), qPrintable(run.printed));
}

void TestPortChecks::accessFollowsTheKernelsRule_data()
{
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("loginHasGroup");
    QTest::addColumn<bool>("databaseHasGroup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("permitted");

    QTest::newRow("root passes over any mode") << true << false << false << false << 0000 << true;
    QTest::newRow("owner") << false << true << false << false << 0600 << true;
    QTest::newRow("owner shut out, though the group may") << false << true << true << true << 0060 << false;
    QTest::newRow("group member") << false << false << true << true << 0660 << true;
    QTest::newRow("joined since this login began") << false << false << false << true << 0660 << false;
    QTest::newRow("not in the group") << false << false << false << false << 0660 << false;
    QTest::newRow("group may only read") << false << false << true << true << 0640 << false;
    QTest::newRow("open to all") << false << false << false << false << 0666 << true;
}

// One class of the mode counts: the owner's for the owner, the group's for a
// member of this login, the others' for the rest.
void TestPortChecks::accessFollowsTheKernelsRule()
{
    QFETCH(bool, root);
    QFETCH(bool, owner);
    QFETCH(bool, loginHasGroup);
    QFETCH(bool, databaseHasGroup);
    QFETCH(int, mode);
    QFETCH(bool, permitted);
    constexpr gid_t deviceGroup = 20;
    struct stat device {};
    device.st_mode = S_IFCHR | static_cast<mode_t>(mode);
    device.st_uid = owner ? plainUser : 2;
    device.st_gid = deviceGroup;
    Identity who = plainUserWith(deviceGroup, loginHasGroup, databaseHasGroup);
    if (root)
        who.user = 0;

    const DeviceAccess access = deviceAccess(device, who);
    QCOMPARE(access.permitted, permitted);
    QCOMPARE(access.loginHasGroup, loginHasGroup);
    QCOMPARE(access.inGroupDatabase, databaseHasGroup);
}

void TestPortChecks::aRefusedUserIsToldWhatToDo_data()
{
    QTest::addColumn<bool>("loginHasGroup");
    QTest::addColumn<bool>("databaseHasGroup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("remedy");

    QTest::newRow("not in the group") << false << false << 0660 << "needs group dialout, and you are not in it"
                                      << "`sudo usermod -aG dialout tester`, then log in again";
    QTest::newRow("joined since this login began")
        << false << true << 0660 << "needs group dialout, which you joined after this login began"
        << "log in again (or run `newgrp dialout`), so that this session carries group dialout";
    QTest::newRow("the mode shuts the group out")
        << true << true << 0600 << "may be read and written by neither you nor group dialout"
        << "the device's owner and mode (ls -l";
}

// The pty is given the dialout group and a mode, and the check is run for a
// plain user: it names the group, the user's place in it and the remedy, and
// opens nothing.
void TestPortChecks::aRefusedUserIsToldWhatToDo()
{
    QFETCH(bool, loginHasGroup);
    QFETCH(bool, databaseHasGroup);
    QFETCH(int, mode);
    QFETCH(QString, finding);
    QFETCH(QString, remedy);
    const group *dialout = getgrnam("dialout");
    if (!dialout)
        TANDREL_SKIP(underCi(), "this machine has no dialout group");
    if (geteuid() != 0)
        TANDREL_SKIP(underCi(), "giving the pty to root and the dialout group needs root");
    Pty pty;
    QVERIFY(pty.ready());
    QCOMPARE(chown(pty.slave.c_str(), 0, dialout->gr_gid), 0);
    QCOMPARE(chmod(pty.slave.c_str(), static_cast<mode_t>(mode)), 0);
    FakeMachine machine;
    machine.view.who = plainUserWith(dialout->gr_gid, loginHasGroup, databaseHasGroup);
    OpenWatch watch(pty.slave);

    const CheckRun run = runPortCheck(pty.slave, machine.view);

    QVERIFY(!run.passed);
    QVERIFY2(run.printed.startsWith("[FAIL] Port: " + QString::fromStdString(pty.slave) + " " + finding + "\n"),
             qPrintable(run.printed));
    QVERIFY2(run.printed.contains("look at: " + remedy), qPrintable(run.printed));
    QVERIFY(!watch.sawOpen());
}

// A device node of the pty's number, with a mode and an ACL, judged for an
// unprivileged user by the kernel itself: an ACL that lets the user in is
// honoured, one that shuts the user out is named as the reason, and the
// group is named only where its bits are the ones that count. The COM table
// gives the verdict and the reason that the Port check gives, without
// opening the node, which a pty does not allow outside its own file system
// (that keeps no ACLs).
void TestPortChecks::anAclCountsAsTheKernelCountsIt_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("acl");
    QTest::addColumn<QString>("verdict");

    QTest::newRow("an ACL lets the user in") << 0600 << "u:nobody:rw" << "you may open it";
    QTest::newRow("an ACL shuts the user out")
        << 0666 << "u:nobody:-"
        << "you may not open it: it is shut to you by its ACL or a security policy, though its mode would let you in";
    QTest::newRow("no ACL, a mode for the owner alone")
        << 0600 << "" << "you may not open it: it may be read and written by neither you nor group root";
}

void TestPortChecks::anAclCountsAsTheKernelCountsIt()
{
    QFETCH(int, mode);
    QFETCH(QString, acl);
    QFETCH(QString, verdict);
    if (geteuid() != 0)
        QSKIP("making a device node needs root");
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    const std::string node = machine.path("ttyUSB0");
    QCOMPARE(chmod(machine.files.path().toLocal8Bit().constData(), 0755), 0);
    QCOMPARE(mknod(node.c_str(), S_IFCHR, pty.device), 0);
    QCOMPARE(chown(node.c_str(), 0, 0), 0);
    QCOMPARE(chmod(node.c_str(), static_cast<mode_t>(mode)), 0);
    if (!acl.isEmpty())
        QCOMPARE(QProcess::execute("setfacl", {"-m", acl, QString::fromStdString(node)}), 0);
    machine.view.port.devices[0] = node;
    OpenWatch watch(pty.slave);

    const auto table = inChild(As::Nobody, [&] {
        machine.view.who = currentIdentity();
        std::ostringstream printed;
        printComTable(printed, machine.view);
        return printed.str();
    });

    QVERIFY(table);
    QVERIFY2(QString::fromStdString(*table).contains("; " + verdict + "\n"), table->c_str());
    QVERIFY(!watch.sawOpen());
}

// Three ptys stand in for a built-in UART that is the console, an empty
// built-in slot and a USB adapter; COM4's device is missing.
void TestPortChecks::theComTableDescribesEachPortWithoutOpeningIt()
{
    std::array<Pty, 3> ptys;
    QVERIFY(ptys[0].ready() && ptys[1].ready() && ptys[2].ready());
    FakeMachine machine;
    machine.sysfs.addBuiltInUart("ttyS0", ptys[0].device);
    machine.sysfs.addPlaceholderSlot("ttyS1", ptys[1].device);
    machine.sysfs.addUsbSerial("ttyUSB0", ptys[2].device, "ch341-uart", "1ms");
    machine.view.port.devices = {ptys[0].slave, ptys[1].slave, ptys[2].slave, machine.path("ttyUSB1")};
    machine.view.port.consoles = {ptys[0].device};
    std::vector<std::unique_ptr<OpenWatch>> watches;
    for (const Pty &pty : ptys)
        watches.push_back(std::make_unique<OpenWatch>(pty.slave));

    std::ostringstream printed;
    printComTable(printed, machine.view);

    const auto device = [&](int index) {
        return QString::fromStdString(machine.view.port.devices[std::size_t(index)]).leftJustified(14);
    };
    const QStringList expected{
        "Port  Device        State    What it is; whether you may open it",
        "COM1  " + device(0) + "present  built-in UART, driver serial; refused: it is the machine's console",
        "COM2  " + device(1) + "present  built-in slot with no UART behind it; refused: it is a built-in slot with "
                               "no UART behind it",
        "COM3  " + device(2) + "present  USB adapter 1a86:7523 USB2.0-Serial, driver ch341-uart; you may open it",
        "COM4  " + device(3) + "missing",
        "",
    };
    QCOMPARE(QString::fromStdString(printed.str()).split('\n'), expected);
    for (const auto &watch : watches)
        QVERIFY(!watch->sawOpen());
}

void TestPortChecks::theAdapterCheckTellsHowCtsIsRead_data()
{
    QTest::addColumn<FakeHardware>("hardware");
    QTest::addColumn<std::optional<LinePath>>("linePath");
    QTest::addColumn<QString>("verdict");

    QTest::newRow("8250") << FakeHardware([](FakeSysfs &sysfs, dev_t number) { sysfs.addBuiltInUart("ttyS0", number); })
                          << std::optional(LinePath::Immediate)
                          << "[ ok ] Adapter: built-in UART, driver serial; CTS is read at the moment of each call";
    QTest::newRow("ftdi_sio") << FakeHardware([](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbSerial("ttyUSB0", number, "ftdi_sio", "");
    }) << std::optional(LinePath::UsbRequest) << "[ ok ] Adapter: USB adapter 1a86:7523 USB2.0-Serial, driver ftdi_sio; CTS is read at the moment of "
                  "each call";
    QTest::newRow("ch341") << FakeHardware([](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbSerial("ttyUSB0", number, "ch341-uart", "1ms");
    }) << std::optional(LinePath::UsbReport) << "[ ok ] Adapter: USB adapter 1a86:7523 USB2.0-Serial, driver ch341-uart; CTS comes from the "
                  "adapter's last report (every 1 ms), so each CTS read first waits 4 ms for a fresh one: the bus "
                  "reads slower, never wrong";
    QTest::newRow("driver not known") << FakeHardware([](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbSerial("ttyUSB0", number, "mos7840", "");
    }) << std::optional(LinePath::UsbReport) << "[warn] Adapter: USB adapter 1a86:7523 USB2.0-Serial, driver mos7840; a driver not known here, "
                  "so its CTS is taken to come from a report (its interval not in sysfs, so taken as the slowest a "
                  "full-speed adapter may ask for), so each CTS read first waits 512 ms for a fresh one: the bus "
                  "reads slower, never wrong";
    QTest::newRow("cdc_acm") << FakeHardware([](FakeSysfs &sysfs, dev_t number) {
        sysfs.addUsbAcm("ttyACM0", number, "16ms");
    }) << std::optional<LinePath>() << "[FAIL] Adapter: USB ACM device 1a86:7523 USB2.0-Serial, driver cdc_acm: the kernel reports CTS "
                   "always on for it";
}

void TestPortChecks::theAdapterCheckTellsHowCtsIsRead()
{
    QFETCH(FakeHardware, hardware);
    QFETCH(std::optional<LinePath>, linePath);
    QFETCH(QString, verdict);
    Pty pty;
    QVERIFY(pty.ready());
    FakeMachine machine;
    hardware(machine.sysfs, pty.device);
    std::ostringstream printed;
    Report report(printed);

    QVERIFY(checkAdapter(pty.slave, machine.view, report) == linePath);
    QVERIFY2(QString::fromStdString(printed.str()).startsWith(verdict), printed.str().c_str());
}

void TestPortChecks::theProgramsExitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: tandrel-check" << "";
    QTest::newRow("an unknown option") << QStringList{"--verbose"} << 64 << "" << "usage: tandrel-check";
    QTest::newRow("two ports") << QStringList{"<missing>", "<missing>"} << 64 << "" << "usage: tandrel-check";
    QTest::newRow("a device name without its path") << QStringList{"ttyUSB0"} << 64 << "" << "usage: tandrel-check";
    QTest::newRow("a missing device") << QStringList{"<missing>"} << 2 << "does not exist\n" << "";
    QTest::newRow("a device named with control characters")
        << QStringList{"<missing>\x1b]0;owned\a"} << 2 << "ttyUSB9\\x1b]0;owned\\x07. Opening it" << "";
    QTest::newRow("a pty") << QStringList{"<pty>"} << 2 << "has no modem-control lines" << "";
    QTest::newRow("the simulated bench") << QStringList{"--sim"} << 0
                                         << "[ ok ] Identity: SI4735, firmware 6.0, component 6.0, chip revision D"
                                         << "";
    QTest::newRow("the simulated bench with a fault") << QStringList{"--sim", "cts-lag"} << 1
                                                      << "[FAIL] Interface loop: CTS lags behind SDA" << "";
    QTest::newRow("a fault not known") << QStringList{"--sim", "loose-wire"} << 64 << "" << "usage: tandrel-check";
    QTest::newRow("two faults") << QStringList{"--sim", "cts-lag", "sda-held-low"} << 64 << ""
                                << "usage: tandrel-check";
}

// Only paths of the test's own are given: a COM name would lead to the
// machine's real ports.
void TestPortChecks::theProgramsExitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, printed);
    QFETCH(QString, complaint);
    Pty pty;
    QVERIFY(pty.ready());
    QTemporaryDir scratch;
    arguments.replaceInStrings("<missing>", scratch.filePath("ttyUSB9"));
    arguments.replaceInStrings("<pty>", QString::fromStdString(pty.slave));

    QProcess check;
    check.start(TANDREL_CHECK, arguments);
    QVERIFY(check.waitForFinished(30000));

    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QCOMPARE(check.exitCode(), status);
    const QString out = check.readAllStandardOutput();
    const QString err = check.readAllStandardError();
    QVERIFY2(printed.isEmpty() ? out.isEmpty() : out.contains(printed), qPrintable(out));
    QVERIFY2(complaint.isEmpty() ? err.isEmpty() : err.startsWith(complaint), qPrintable(err));
    QVERIFY(!out.contains('\x1b') && !out.contains('\a'));
}

QTEST_APPLESS_MAIN(TestPortChecks)
#include "test_port_checks.moc"
