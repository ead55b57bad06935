#pragma once

// What the user-object model tests share: the message a call throws, a profile whose tables the
// test gives and whose create and destroy actions are counted, and an effector that records how
// it was called.

#include "common/exception.h"
#include "kanagom/attribute.h"
#include "kanagom/effector.h"
#include "kanagom/profile.h"
#include "kanagom/usr_object.h"
#include "kanagom/usr_object_loose.h"

#include <functional>
#include <string>
#include <vector>

namespace kanagom::test {

// The text of the velm::exception the call throws, without the exception's own prefix, or
// "<nothing thrown>".
std::string thrownMessage(const std::function<void()>& call);

// The names of a set's attributes, by index.
std::vector<std::string> namesInIndexOrder(const attrSet& set);

// A profile's rows: "name" (wide text) and "size" (uint, default 3).
extern const _attr_dscr kThingRows[];

class TestProfile : public profile {
public:
    TestProfile(std::string name, const _attr_dscr* attributes, const _action_dscr* actions = nullptr,
                tube* base = nullptr);

    std::string name() const override { return m_name; }
    bool actionDo(int, const attrSet*) override { return false; }
    // Records the action and its parameter set; an action index below 0 fails.
    bool actionDo(usrObject& object, int action, const attrSet* params) override;
    bool actionCreate(usrObject& object) override;
    bool actionDestroy(usrObject& object) override;
    bool actIsEnabled(usrObject&, int action) const override { return action == 0; }

    using profile::eff;
    using profile::oper;
    using profile::operCode;
    using profile::parse_dscr;

    int m_created = 0;
    int m_destroyed = 0;
    bool m_throwOnDestroy = false;
    std::vector<int> m_actions;
    std::vector<const attrSet*> m_params;

private:
    std::string m_name;
};

// Operations "echo" (copies its first input into its first output) and "fail"; every call is
// recorded.
class RecordingEffector : public effector {
public:
    explicit RecordingEffector(std::string name = "recorder");

    std::string name() const override { return m_name; }
    bool operation(int code, _posCursor*& cursor, const std::vector<const attribute*>& in,
                   const std::vector<attribute*>& out) override;
    bool isOperationAvailable(int, _posCursor*&) override { return true; }

    struct Call {
        int code;
        _posCursor* cursor;
        std::vector<const attribute*> in;
        std::vector<attribute*> out;
    };
    std::vector<Call> m_calls;

private:
    std::string m_name;
};

} // namespace kanagom::test
