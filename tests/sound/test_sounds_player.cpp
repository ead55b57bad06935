// The queue of the sounds player, played through a fake output that records what it is asked and
// holds each sound until the test lets it end (or a stop ends it), so every ordering is exact.

#include "sound/sounds_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Files = std::vector<std::wstring>;
using Queue = std::list<std::wstring>;

// What the fake output saw; it outlives the player so that the test can read it after.
struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    Files played;
    unsigned stops = 0;
    std::vector<unsigned> volumesSet;
    unsigned char volume = 80;
    bool playing = false;
    bool endCurrent = false;
    // While held, each sound plays until the test ends it or it is stopped.
    bool hold = true;

    // Waits until the condition holds; false after a generous guard against a hang.
    template <class Condition> bool waitFor(std::unique_lock<std::mutex>& lock, Condition condition)
    {
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
};

class FakePlayer : public sound::APlayer {
public:
    explicit FakePlayer(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    unsigned char volume() const override
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        return m_record->volume;
    }
    void setVolume(unsigned char volume) override
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->volume = volume;
        m_record->volumesSet.push_back(volume);
    }
    bool play(const std::wstring& path) override
    {
        std::unique_lock<std::mutex> lock(m_record->mutex);
        m_record->played.push_back(path);
        m_record->playing = true;
        m_record->changed.notify_all();
        m_record->changed.wait(lock, [this] { return m_record->endCurrent || !m_record->hold; });
        m_record->endCurrent = false;
        m_record->playing = false;
        m_record->changed.notify_all();
        return true;
    }
    bool isPlaying() const override
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        return m_record->playing;
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        ++m_record->stops;
        if (m_record->playing)
            m_record->endCurrent = true;
        m_record->changed.notify_all();
    }

private:
    std::shared_ptr<Record> m_record;
};

class SoundsQueue : public ::testing::Test {
protected:
    SoundsQueue() : m_player(std::make_unique<sound::SoundsPlayer>(std::make_unique<FakePlayer>(m_record))) {}

    // Waits until the given file is being played.
    void awaitPlaying(const std::wstring& file)
    {
        std::unique_lock<std::mutex> lock(m_record->mutex);
        ASSERT_TRUE(m_record->waitFor(lock, [&] {
            return m_record->playing && !m_record->played.empty() && m_record->played.back() == file;
        })) << "never started";
    }
    // Lets every sound play out, queues a last one and waits for it: then nothing else is left.
    Files playOut()
    {
        {
            std::lock_guard<std::mutex> lock(m_record->mutex);
            m_record->hold = false;
            m_record->changed.notify_all();
        }
        m_player->play("end", L"end", sound::SoundPlayNormal);
        std::unique_lock<std::mutex> lock(m_record->mutex);
        EXPECT_TRUE(
            m_record->waitFor(lock, [&] { return !m_record->played.empty() && m_record->played.back() == L"end"; }));
        Files played = m_record->played;
        played.pop_back();
        return played;
    }
    unsigned stops()
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        return m_record->stops;
    }

    std::shared_ptr<Record> m_record = std::make_shared<Record>();
    std::unique_ptr<sound::SoundsPlayer> m_player;
};

TEST_F(SoundsQueue, QueuesEachTypeAsItSays)
{
    struct Request {
        std::string tag;
        std::list<std::wstring> files;
        unsigned type;
    };
    // Each case starts with the "vt" request [a1, a2], whose first file is playing while the
    // others are queued.
    const struct {
        const char* name;
        std::vector<Request> queued;
        Files played;
        unsigned stops;
    } cases[] = {
        {"normal requests play in order", {{"x", {L"b"}, 0}, {"x", {L"c"}, 0}}, {L"a1", L"a2", L"b", L"c"}, 0},
        {"priority goes before the first normal one",
         {{"x", {L"b"}, 0}, {"x", {L"c"}, 0}, {"x", {L"p"}, 1}},
         {L"a1", L"a2", L"p", L"b", L"c"},
         0},
        {"priority goes behind queued priorities when a normal one follows them",
         {{"x", {L"b"}, 0}, {"x", {L"p"}, 1}, {"x", {L"q"}, 1}},
         {L"a1", L"a2", L"p", L"q", L"b"},
         0},
        {"priority goes to the front when only priorities are queued",
         {{"x", {L"p1"}, 1}, {"x", {L"p2"}, 1}, {"x", {L"p3"}, 1}},
         {L"a1", L"a2", L"p3", L"p2", L"p1"},
         0},
        {"interrupt stops the sound and plays after the rest of its request",
         {{"x", {L"b"}, 0}, {"x", {L"i1", L"i2"}, 2}},
         {L"a1", L"a2", L"i1", L"i2", L"b"},
         1},
        {"replace drops the requests of its tag and the rest of the current one",
         {{"x", {L"b"}, 0}, {"vt", {L"v"}, 0}, {"x", {L"p"}, 1}, {"vt", {L"r"}, 3}},
         {L"a1", L"r", L"p", L"b"},
         1},
        {"an unknown type queues as a normal request",
         {{"x", {L"b"}, 7}, {"x", {L"p"}, 1}},
         {L"a1", L"a2", L"p", L"b"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_record = std::make_shared<Record>();
        m_player = std::make_unique<sound::SoundsPlayer>(std::make_unique<FakePlayer>(m_record));
        m_player->play("vt", Queue{L"a1", L"a2"}, sound::SoundPlayNormal);
        awaitPlaying(L"a1");
        for (const Request& request : c.queued)
            m_player->play(request.tag, request.files, sound::SoundPlayType(request.type));
        EXPECT_EQ(playOut(), c.played);
        EXPECT_EQ(stops(), c.stops);
    }
}

TEST_F(SoundsQueue, DisabledPlayerDropsRequestsButLetsTheCurrentOneFinish)
{
    unsigned calls = 0;
    m_player->setAboutToPlaySoundCallback([](void* data) { ++*static_cast<unsigned*>(data); }, &calls);
    m_player->play("vt", Queue{L"a1", L"a2"}, sound::SoundPlayNormal);
    awaitPlaying(L"a1");
    m_player->play("x", L"b", sound::SoundPlayNormal);
    m_player->disable();
    m_player->play("x", L"c", sound::SoundPlayPriority);
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(stops(), 1u);
    m_player->enable();
    m_player->play("x", L"d", sound::SoundPlayNormal);
    EXPECT_EQ(playOut(), (Files{L"a1", L"a2", L"d"}));
    EXPECT_EQ(calls, 4u);
}

TEST_F(SoundsQueue, PassesTheVolumeOnAndPutsTheFirstOneBackAtTheEnd)
{
    m_player->setVolume(30);
    EXPECT_EQ(m_player->volume(), 30);
    m_player.reset();
    EXPECT_EQ(m_record->volumesSet, (std::vector<unsigned>{30, 80}));
}

// Ending the player must neither hang on the queue nor wait for it to be played.
TEST_F(SoundsQueue, EndsWhileRequestsAreQueued)
{
    m_player->play("vt", L"a", sound::SoundPlayNormal);
    awaitPlaying(L"a");
    m_player->play("vt", Queue{L"b", L"c"}, sound::SoundPlayNormal);
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->hold = false;
        m_record->changed.notify_all();
    }
    m_player.reset();
    EXPECT_FALSE(m_record->playing);
}

} // namespace
