/*
 * Builds a UTF-8 argument list for xdg-email, starts it with this process's environment and blocks
 * until it exits.
 */
#include "common/platform/mail.h"

#include "common/unicode.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace velm::platform {

bool composeMail(const std::wstring& subject, const std::wstring& body, const std::vector<std::wstring>& attachments)
{
    std::vector<std::string> args = {"xdg-email",          "--utf8", "--subject", unicode::toUtf8(subject), "--body",
                                     unicode::toUtf8(body)};
    for (const std::wstring& file : attachments) {
        args.emplace_back("--attach");
        args.push_back(unicode::toUtf8(file));
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change until the spawn is done.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait; only other errors end it.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // A child killed by a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace velm::platform
