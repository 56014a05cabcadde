#include "Interruption.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace mw::render
{
namespace
{
struct Temporaries
{
    std::mutex mutex;
    std::set<std::string> paths;
};

// Never destroyed: a signal that comes while the program exits still finds it.
Temporaries& temporaries()
{
    static auto* const everyOne = new Temporaries;
    return *everyOne;
}

sigset_t signalsToTake()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction current = {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&set, number);
    }
    return set;
}

void endBySignal(sigset_t taken)
{
    int number = 0;
    if (sigwait(&taken, &number) != 0)
    {
        // Not to be waited for here: they end the program by their default action in this
        // thread, the one that does not block them.
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
        return;
    }

    // Held until the end: no render makes a temporary after this.
    temporaries().mutex.lock();
    for (const auto& path : temporaries().paths)
        ::unlink(path.c_str());

    std::signal(number, SIG_DFL);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, number);
    pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    std::raise(number);
    _exit(128 + number); // only if the default action did not end the program
}
} // namespace

void takeTerminationSignals()
{
    const auto taken = signalsToTake();
    if (sigisemptyset(&taken) != 0)
        return;
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    std::thread([taken] { endBySignal(taken); }).detach();
}

InterruptibleOutput::InterruptibleOutput(const juce::File& target)
{
    const std::lock_guard lock(temporaries().mutex);
    replacement = std::make_unique<io::FileReplacement>(target);
    if (replacement->status().wasOk())
    {
        path = replacement->getTemporary().getFullPathName().toStdString();
        temporaries().paths.insert(path);
    }
}

InterruptibleOutput::~InterruptibleOutput()
{
    // The temporary is gone (in the target's place, or removed) before its path is let go of.
    replacement.reset();
    if (!path.empty())
    {
        const std::lock_guard lock(temporaries().mutex);
        temporaries().paths.erase(path);
    }
}
} // namespace mw::render
