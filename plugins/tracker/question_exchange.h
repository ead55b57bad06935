#pragma once

// A hardware's yes/no question from a worker thread to the user in the GUI thread. The worker
// holds one process-wide question lock from asking until the answer is there, so questions from
// several workers wait for each other and at most one box is open at a time. The answer is handed
// over under a lock of its own and kept until the asker takes it, so an answer given before the
// asker starts to wait is not lost.
//
// A question asked in the GUI thread itself must not take the question lock: a worker that holds
// it waits for this very thread. The tracker shows such a question at once instead.

#include <functional>

class QWaitCondition;

namespace tracker {

class QuestionExchange {
public:
    // Worker side: runs post (which hands the answer slot and the condition on to the GUI thread)
    // under the question lock, then waits without a time limit for answer.
    static bool ask(const std::function<void(bool* answer, QWaitCondition* answered)>& post);
    // GUI side: stores the answer and wakes the asker.
    static void answer(bool* answerSlot, QWaitCondition* answered, bool value);
};

} // namespace tracker
