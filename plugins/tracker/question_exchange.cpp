/*
 * Matches a waiting worker with its answer through a process-wide set keyed by the address of the
 * asker's condition.
 */
#include "plugins/tracker/question_exchange.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <mutex>
#include <set>

namespace tracker {

namespace {

std::mutex& questionLock()
{
    static std::mutex lock;
    return lock;
}

// The exchanges answered and not yet taken, by their condition.
struct Answers {
    QMutex mutex;
    std::set<QWaitCondition*> given;
};

Answers& answers()
{
    static Answers state;
    return state;
}

} // namespace

bool QuestionExchange::ask(const std::function<void(bool*, QWaitCondition*)>& post)
{
    const std::lock_guard<std::mutex> asking(questionLock());
    QWaitCondition answered;
    bool answer = false;
    // Runs without the answers mutex held, so answer may even be called from within post.
    post(&answer, &answered);
    Answers& state = answers();
    QMutexLocker locker(&state.mutex);
    // The set decides, not the wake-up: spurious wake-ups wait again, and an early answer skips
    // waiting.
    while (state.given.count(&answered) == 0)
        answered.wait(&state.mutex);
    state.given.erase(&answered);
    return answer;
}

void QuestionExchange::answer(bool* answerSlot, QWaitCondition* answered, bool value)
{
    Answers& state = answers();
    QMutexLocker locker(&state.mutex);
    *answerSlot = value;
    state.given.insert(answered);
    // Waking under the mutex keeps the asker from returning and destroying the condition, which
    // lives on its stack, during this call.
    answered->wakeAll();
}

} // namespace tracker
