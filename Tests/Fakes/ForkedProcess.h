// A forked child process that plays another program in a test. The test and the child talk
// through one byte at a time over two pipes; the child's body returns its exit code and must
// not use gtest assertions. The destructor kills and reaps a child still running.
#pragma once

#include <cerrno>
#include <csignal>
#include <functional>
#include <utility>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QivTest {

// One end of the byte channel.
class FChannel {
public:
    FChannel() = default;
    FChannel(int InRead, int InWrite) : ReadFd(InRead), WriteFd(InWrite) {}

    void Send(char C) const
    {
        while (write(WriteFd, &C, 1) < 0 && errno == EINTR) {
        }
    }

    // True when the next byte arrives within the time and is the one expected.
    bool WaitFor(char Expected, int TimeoutMs = 10000) const
    {
        pollfd P{ReadFd, POLLIN, 0};
        int Rc;
        do {
            Rc = poll(&P, 1, TimeoutMs);
        } while (Rc < 0 && errno == EINTR);
        char C = 0;
        return Rc == 1 && read(ReadFd, &C, 1) == 1 && C == Expected;
    }

    int ReadFd = -1;
    int WriteFd = -1;
};

class FForkedProcess {
public:
    explicit FForkedProcess(const std::function<int(const FChannel&)>& Body)
    {
        int ToChild[2];
        int ToParent[2];
        if (pipe(ToChild) != 0 || pipe(ToParent) != 0) {
            return;
        }
        Pid = fork();
        if (Pid == 0) {
            close(ToChild[1]);
            close(ToParent[0]);
            const int Code = Body(FChannel(ToChild[0], ToParent[1]));
            _exit(Code);
        }
        close(ToChild[0]);
        close(ToParent[1]);
        Channel = FChannel(ToParent[0], ToChild[1]);
    }

    ~FForkedProcess()
    {
        if (Pid > 0 && !bReaped) {
            Kill();
        }
        close(Channel.ReadFd);
        close(Channel.WriteFd);
    }

    FForkedProcess(const FForkedProcess&) = delete;
    FForkedProcess& operator=(const FForkedProcess&) = delete;

    bool Started() const { return Pid > 0; }
    void Send(char C) const { Channel.Send(C); }
    bool WaitFor(char Expected, int TimeoutMs = 10000) const { return Channel.WaitFor(Expected, TimeoutMs); }

    // SIGKILL, then reap: the child gets no chance to clean up.
    void Kill()
    {
        if (Pid > 0 && !bReaped) {
            kill(Pid, SIGKILL);
            Wait();
        }
    }

    // Reaps the child; its exit code, or -1 when a signal ended it.
    int Wait()
    {
        if (Pid <= 0) {
            return -1;
        }
        if (!bReaped) {
            int Status = 0;
            while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
            }
            bReaped = true;
            ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
        }
        return ExitCode;
    }

private:
    pid_t Pid = -1;
    bool bReaped = false;
    int ExitCode = -1;
    FChannel Channel;
};

} // namespace QivTest
