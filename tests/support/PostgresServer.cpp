// Starting and stopping a throwaway PostgreSQL server.
#include "support/PostgresServer.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/CommandOutput.h"
#include "support/NetEvents.h"

namespace {

namespace fs = std::filesystem;

// Not the test's private TMPDIR: the server's user must be able to reach the folders.
constexpr const char* kFolderRoot = "/tmp";
// How long launch polls for the ready status before it gives up and stops the server; the error
// text in launch says "within a minute", so the two go together.
constexpr auto kStartLimit = std::chrono::seconds(60);

// Whom initdb and the server run as; startProgram only changes to uid and gid in the child when
// switchUser is set.
struct ServerUser {
    uid_t uid = 0;
    gid_t gid = 0;
    bool switchUser = false; // root runs the server as "postgres"
};

// Not root: the current effective ids, with no switch. Root: the ids of the "postgres" account, or
// false with a reason in error when there is no such account.
bool findServerUser(ServerUser& user, std::string& error)
{
    if (geteuid() != 0) {
        user = { geteuid(), getegid(), false };
        return true;
    }
    const passwd* entry = getpwnam("postgres");
    if (!entry) {
        error = "there is no user postgres to run the server as (is the postgresql package installed?)";
        return false;
    }
    user = { entry->pw_uid, entry->pw_gid, true };
    return true;
}

// The newest installed server's programs: /usr/lib/postgresql/<version>/bin.
std::string findServerBinaries(std::string& version)
{
    // With an error code, a missing /usr/lib/postgresql gives an empty loop instead of an
    // exception.
    std::error_code error;
    int newest = 0;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string name = entry.path().filename().string();
        // atoi reads the folder name's leading digits, so "16" gives 16 and a name without leading
        // digits gives 0 and is never chosen; only folders that hold both postgres and initdb
        // count.
        const int number = std::atoi(name.c_str());
        if (number > newest && fs::exists(entry.path() / "bin" / "postgres", error)
            && fs::exists(entry.path() / "bin" / "initdb", error)) {
            newest = number;
            version = name;
        }
    }
    // Callers take the empty string to mean the server is not installed.
    return newest > 0 ? "/usr/lib/postgresql/" + version + "/bin" : std::string();
}

// Starts the program with the arguments, as the server's user when asked, its output to logFile.
// With endWithUs the child gets SIGQUIT when this process ends, however it ends. The child's id,
// or -1.
pid_t startProgram(
    const std::vector<std::string>& argv, const std::string& logFile, const ServerUser* asUser, bool endWithUs)
{
    // The pointers point into argv's strings, so argv has to outlive the execv in the child; they
    // are built before the fork.
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    // Taken before the fork so that the child can check, through getppid, that its parent had not
    // already ended before PR_SET_PDEATHSIG was set.
    const pid_t parent = getpid();
    // Both fork's -1 and the child's id return here to the caller; only the child goes on.
    const pid_t child = fork();
    if (child != 0)
        return child;
    // setgroups needs root, and setgid must come before setuid because the process can no longer
    // change its group after setuid; any failure exits with 126.
    if (asUser && asUser->switchUser
        && (setgroups(0, nullptr) != 0 || setgid(asUser->gid) != 0 || setuid(asUser->uid) != 0))
        _exit(126);
    // After the change of user, which clears it.
    if (endWithUs && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent))
        _exit(126);
    // Appended, so a later attempt adds to the same log instead of replacing it.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int nothing = open("/dev/null", O_RDONLY);
    if (log < 0 || nothing < 0)
        _exit(126);
    // Standard input comes from /dev/null; standard output and standard error both go to the log.
    dup2(nothing, 0);
    dup2(log, 1);
    dup2(log, 2);
    execv(words[0], words.data());
    // Reached only when execv fails: 127, while setup failures exit with 126, so the status tells
    // the two apart.
    _exit(127);
}

// Runs the program to its end: its exit status, or -1.
int runProgram(const std::vector<std::string>& argv, const std::string& logFile, const ServerUser* asUser)
{
    // No change of user and no parent-death signal; used for initdb and cp.
    const pid_t child = startProgram(argv, logFile, asUser, false);
    if (child < 0)
        return -1;
    int status = 0;
    // Retries when a signal interrupts the wait; a child killed by a signal gives -1.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Up to five lines of a log for an error message; empty when the file cannot be read.
std::string firstLines(const std::string& path)
{
    std::ifstream file(path);
    std::string text, line;
    for (int i = 0; i < 5 && std::getline(file, line); ++i)
        text += line + "\n";
    return text;
}

// The cluster template, made by initdb once and then copied; the lock file orders the processes
// that make or copy it. Holds the lock while it lives.
class ClusterTemplate {
public:
    // One template per server version and effective uid. The exclusive lock is held from here
    // until destruction, so a second process blocks at flock until the first has run initdb and
    // made its copy.
    ClusterTemplate(const std::string& binaries, const std::string& version, const ServerUser& user)
        : m_folder(std::string(kFolderRoot) + "/gorvax-postgres-template-" + version + "-" + std::to_string(geteuid()))
    {
        const std::string lockPath = m_folder + ".lock";
        m_lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_lock < 0 || flock(m_lock, LOCK_EX) != 0) {
            m_error = "cannot lock " + lockPath;
            return;
        }
        struct stat status { };
        // lstat does not follow a link, so a link fails the folder test; the "ready" marker means
        // that an earlier initdb finished.
        if (lstat(m_folder.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode) || status.st_uid != user.uid) {
                m_error = m_folder + " is not a folder of the server's user";
                return;
            }
            if (fs::exists(m_folder + "/ready"))
                return;
        }
        std::error_code ignored;
        // A folder without "ready", left by an initdb that did not finish, is removed and made
        // again.
        fs::remove_all(m_folder, ignored);
        if (mkdir(m_folder.c_str(), 0700) != 0 || chown(m_folder.c_str(), user.uid, user.gid) != 0) {
            m_error = "cannot make " + m_folder;
            return;
        }
        const std::string log = m_folder + "/initdb.log";
        // Trust authentication, a superuser named postgres, UTF8 in the C locale, -N to skip
        // syncing to disk, and 1 MB WAL segments, all run as the server's user.
        if (runProgram({ binaries + "/initdb", "-D", m_folder + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                           "--locale=C", "-N", "--wal-segsize=1" },
                log, &user)
            != 0) {
            m_error = "initdb failed:\n" + firstLines(log);
            return;
        }
        // Written last, only after initdb succeeded, so an interrupted initdb is redone by the
        // next process.
        std::ofstream(m_folder + "/ready") << "";
    }
    // Closing the descriptor releases the flock.
    ~ClusterTemplate()
    {
        if (m_lock >= 0)
            close(m_lock);
    }

    const std::string& error() const { return m_error; }
    // Copies the cluster to folder/data, keeping its owner and modes.
    bool copyTo(const std::string& folder) const
    {
        // Runs as this process; cp -a keeps the owner that the server needs. Its log goes into the
        // target folder.
        return runProgram({ "/bin/cp", "-a", m_folder + "/data", folder + "/data" }, folder + "/copy.log", nullptr)
            == 0;
    }

private:
    std::string m_folder;
    int m_lock = -1;
    std::string m_error;
};

// The server's status line in postmaster.pid (the eighth) reads "ready" once it takes sessions.
bool serverReady(const std::string& dataFolder)
{
    // A missing file, or one with fewer than eight lines because it is still being written, means
    // the server is not ready; rfind at position 0 is a prefix test.
    std::ifstream file(dataFolder + "/postmaster.pid");
    std::string line;
    for (int i = 0; i < 8; ++i)
        if (!std::getline(file, line))
            return false;
    return line.rfind("ready", 0) == 0;
}

}

PostgresServer::~PostgresServer()
{
    // Stopped first, because the folder that is removed next holds the server's data and socket.
    stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

bool PostgresServer::installed()
{
    std::string version;
    return !findServerBinaries(version).empty();
}

bool PostgresServer::start()
{
    ServerUser user;
    if (!findServerUser(user, m_error))
        return false;
    std::string version;
    m_binaries = findServerBinaries(version);
    if (m_binaries.empty()) {
        m_error = "PostgreSQL's server is not installed (postgresql)";
        return false;
    }
    // mkdtemp replaces the Xs in place in the string's writable buffer.
    std::string folder = std::string(kFolderRoot) + "/gorvax-postgres-XXXXXX";
    if (!mkdtemp(folder.data())) {
        m_error = "no folder for the server";
        return false;
    }
    // Set at once, so that the destructor removes the folder even when a later step fails.
    m_folder = folder;
    {
        ClusterTemplate cluster(m_binaries, version, user);
        if (!cluster.error().empty()) {
            m_error = cluster.error();
            return false;
        }
        // The server's user has to own the folder, since it writes its socket there.
        if (chown(m_folder.c_str(), user.uid, user.gid) != 0 || !cluster.copyTo(m_folder)) {
            m_error = "cannot copy the cluster template to " + m_folder;
            return false;
        }
    }
    // A port found free can be taken by another program before the server binds it: try again.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (launch())
            return true;
    return false;
}

bool PostgresServer::launch()
{
    // Looked up again because start does not keep the user.
    ServerUser user;
    if (!findServerUser(user, m_error))
        return false;
    m_port = freeLoopbackPort();
    const std::string data = m_folder + "/data";
    const std::string log = m_folder + "/server.log";
    // Listens only on loopback, with its Unix socket in the test's folder and durability switched
    // off.
    const std::vector<std::string> argv
        = { m_binaries + "/postgres", "-D", data, "-p", std::to_string(m_port), "-c", "listen_addresses=127.0.0.1",
              "-c", "unix_socket_directories=" + m_folder, "-c", "fsync=off", "-c", "full_page_writes=off", "-c",
              "synchronous_commit=off", "-c", "max_connections=20", "-c", "shared_buffers=16MB" };
    // endWithUs, so the server gets SIGQUIT if the test process ends.
    const pid_t child = startProgram(argv, log, &user, true);
    if (child < 0) {
        m_error = "fork failed";
        return false;
    }
    m_pid = child;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A server that has already exited (for example because another program took the port) is
        // reaped here, and start tries again with a new port.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "the server ended at start:\n" + firstLines(log);
            return false;
        }
        if (serverReady(data))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_error = "the server did not come up within a minute";
    // Kills and reaps the server that never became ready.
    stop();
    return false;
}

void PostgresServer::stop()
{
    // Nothing is running, so calling stop twice, or before start, does nothing.
    if (m_pid <= 0)
        return;
    // Immediate shutdown: nothing of a throwaway cluster needs to reach its disk.
    kill(m_pid, SIGQUIT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // Polls every 5 ms; after 30 seconds it kills the server and waits for it without a limit.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
}

std::string PostgresServer::connectionString(const std::string& driver) const
{
    // No password: the cluster trusts every local connection.
    return "Driver=" + driver + ";Server=127.0.0.1;Port=" + std::to_string(m_port) + ";Database=postgres;Uid=postgres";
}

std::string PostgresServer::psql(const std::string& sql) const
{
    // -X skips psqlrc, -q and -At print only the bare rows, and ON_ERROR_STOP stops at the first
    // failing statement.
    return programOutput({ m_binaries + "/psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                             std::to_string(m_port), "-U", "postgres", "-d", "postgres" },
        sql);
}
