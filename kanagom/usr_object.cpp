#include "kanagom/usr_object.h"

#include "common/exception.h"
#include "kanagom/attribute_types.h"
#include "kanagom/profile.h"
#include "kanagom/usr_object_loose.h"

#include <cstdarg>

namespace kanagom {

// The shared part of a user object: its attributes, its profile (not owned) and the number of
// handles that refer to it.
class usrObjectBody : public usrObjectLoose {
public:
    usrObjectBody()
    {
        attr("_profile") = "";
        attr("_id") = usrObject::uniqueId();
    }
    // A body holding copies of the set's names and attributes only (search filters are made
    // this way, so no number is drawn for them).
    explicit usrObjectBody(const attrSet& set) { setGuts(set.getNames(), set.getAttrs()); }

    profile* m_pProfile = nullptr;
    unsigned m_handles = 1;
};

unsigned usrObject::_unique_id = 0;

unsigned usrObject::uniqueId()
{
    return ++_unique_id;
}
void usrObject::resetUniqueId()
{
    _unique_id = 0;
}

namespace {

// The attributes of the variable list of the object constructor, in list order.
usrObjectLoose collectAttributes(va_list args)
{
    usrObjectLoose loose;
    while (const char* name = va_arg(args, const char*)) {
        attribute& target = loose.attr(name);
        const int tag = va_arg(args, int);
        switch (tag) {
#define KANAGOM_PASSED_int(tag, Type)                                                                                  \
    case tag:                                                                                                          \
        target = static_cast<Type>(va_arg(args, int));                                                                 \
        break;
#define KANAGOM_PASSED_unsigned(tag, Type)                                                                             \
    case tag:                                                                                                          \
        target = static_cast<Type>(va_arg(args, unsigned));                                                            \
        break;
#define KANAGOM_PASSED_double(tag, Type)                                                                               \
    case tag:                                                                                                          \
        target = static_cast<Type>(va_arg(args, double));                                                              \
        break;
#define KANAGOM_PASSED_text(tag, Type)                                                                                 \
    case tag:                                                                                                          \
        target = va_arg(args, const char*);                                                                            \
        break;
#define KANAGOM_PASSED_pointer(tag, Type)                                                                              \
    case tag:                                                                                                          \
        target = *va_arg(args, const Type*);                                                                           \
        break;
#define KANAGOM_PASSED_special(tag, Type)
#define KANAGOM_PASSED_none(tag, Type)
#define KANAGOM_PASSED(tag, Type, passed, fromText) KANAGOM_PASSED_##passed(tag, Type)
            KANAGOM_ATTRIBUTE_TYPES(KANAGOM_PASSED)
#undef KANAGOM_PASSED
#undef KANAGOM_PASSED_none
#undef KANAGOM_PASSED_special
#undef KANAGOM_PASSED_pointer
#undef KANAGOM_PASSED_text
#undef KANAGOM_PASSED_double
#undef KANAGOM_PASSED_unsigned
#undef KANAGOM_PASSED_int
        case atEnum: {
            const char* list = va_arg(args, const char*);
            const char* selected = va_arg(args, const char*);
            target.setAllowedValues(list);
            if (selected)
                target = selected;
            break;
        }
        case atWstring:
        case atFilePath: {
            const wchar_t* text = va_arg(args, const wchar_t*);
            target.setValue(std::wstring(text ? text : L""), static_cast<atTypeTag>(tag));
            break;
        }
        case atCoord: {
            const int lat = va_arg(args, int);
            const int lon = va_arg(args, int);
            target = TmPoint<int>().setLatLon(lat, lon);
            break;
        }
        default:
            // The arguments that follow cannot be read without knowing the tag.
            VELM_THROW(velm::exception("usrObject::usrObject unsupported attribute type type=%d", tag));
        }
    }
    return loose;
}

} // namespace

// Construction and handles.

usrObject::usrObject() : m_pBody(new usrObjectBody)
{
    bind(nullptr);
}

usrObject::usrObject(profile* prof, int) : m_pBody(new usrObjectBody)
{
    bind(prof);
}

usrObject::usrObject(const usrObjectLoose& loose, profile* prof) : m_pBody(new usrObjectBody)
{
    adopt(loose, prof);
}

usrObject::usrObject(profile* prof, ...) : m_pBody(new usrObjectBody)
{
    usrObjectLoose loose;
    va_list args;
    va_start(args, prof);
    try {
        loose = collectAttributes(args);
    } catch (...) {
        va_end(args);
        release();
        throw;
    }
    va_end(args);
    adopt(loose, prof);
}

usrObject::usrObject(const attrSet& set) : m_pBody(new usrObjectBody(set)) {}

usrObject::usrObject(const usrObject& other) noexcept : attrSet(other), m_pBody(other.m_pBody)
{
    ++m_pBody->m_handles;
}

usrObject& usrObject::operator=(const usrObject& other)
{
    if (m_pBody != other.m_pBody) {
        // Read before the old body goes: the other handle may be one of its attributes.
        usrObjectBody* body = other.m_pBody;
        ++body->m_handles;
        release();
        m_pBody = body;
    }
    return *this;
}

usrObject::~usrObject()
{
    release();
}

// The body takes the loose set's attributes under its own "_id", then the profile.
void usrObject::adopt(const usrObjectLoose& loose, profile* prof)
{
    try {
        const unsigned id = m_pBody->attrc("_id").value(0u);
        m_pBody->setGuts(loose.getNames(), loose.getAttrs());
        m_pBody->attr("_id") = id;
    } catch (...) {
        release();
        throw;
    }
    bind(prof);
}

// A constructor's last step: a failure frees the new body before it is passed on.
void usrObject::bind(profile* prof)
{
    try {
        setProf(prof);
    } catch (...) {
        release();
        throw;
    }
}

// The last handle detaches the body from its profile, which runs the destroy action, and frees
// it. A failing destroy action cannot be passed on from here, so it is reported.
void usrObject::release() noexcept
{
    usrObjectBody* body = m_pBody;
    m_pBody = nullptr;
    if (!body || --body->m_handles > 0)
        return;
    if (body->m_pProfile) {
        m_pBody = body;
        body->m_handles = 1;
        try {
            setProf(nullptr);
        } catch (velm::exception& ex) {
            VELM_REPORT_CAUGHT("velm::exception& ex", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
        m_pBody = nullptr;
        // The destroy action may have kept a handle of its own; the body then lives on with it.
        if (--body->m_handles > 0)
            return;
    }
    delete body;
}

// Profile and actions.

profile* usrObject::prof() const
{
    return m_pBody->m_pProfile;
}

void usrObject::setProf(profile* prof)
{
    if (profile* old = m_pBody->m_pProfile) {
        old->actionDestroy(*this);
        // Detached now: should the new layout fail, the object is left without a profile rather
        // than destroyed twice.
        m_pBody->m_pProfile = nullptr;
    }
    try {
        m_pBody->setProf(prof);
    } catch (...) {
        m_pBody->attr("_profile") = "";
        throw;
    }
    m_pBody->m_pProfile = prof;
    if (prof) {
        m_pBody->attr("_profile") = prof->name();
        prof->actionCreate(*this);
    } else {
        m_pBody->attr("_profile") = "";
    }
}

void usrObject::clear()
{
    setProf(nullptr);
    m_pBody->clear();
}

bool usrObject::hasWorkingProfile() const
{
    return m_pBody->m_pProfile && m_pBody->m_pProfile->base();
}

bool usrObject::apply(int action, const attrSet* params)
{
    if (!hasWorkingProfile())
        VELM_THROW(velm::exception("usrObject::apply  cannot use null profile .. loose object"));
    return m_pBody->m_pProfile->actionDo(*this, action, params);
}

bool usrObject::apply(const char* action, const attrSet* params)
{
    if (!hasWorkingProfile())
        VELM_THROW(velm::exception("usrObject::apply  cannot use null profile .. loose object"));
    return apply(m_pBody->m_pProfile->actIdx(action), params);
}

bool usrObject::apply(int action, const std::nothrow_t&, const attrSet* params)
{
    return hasWorkingProfile() && apply(action, params);
}

bool usrObject::apply(const char* action, const std::nothrow_t&, const attrSet* params)
{
    return hasWorkingProfile() && apply(action, params);
}

bool usrObject::isActionEnabled(int action)
{
    if (!hasWorkingProfile())
        VELM_THROW(velm::exception("usrObject::isActionEnabled  cannot use null profile .. loose object"));
    return m_pBody->m_pProfile->actIsEnabled(*this, action);
}

bool usrObject::isActionEnabled(const char* action)
{
    if (!hasWorkingProfile())
        VELM_THROW(velm::exception("usrObject::isActionEnabled  cannot use null profile .. loose object"));
    return isActionEnabled(m_pBody->m_pProfile->actIdx(action));
}

bool usrObject::isActionEnabled(int action, const std::nothrow_t&)
{
    return hasWorkingProfile() && isActionEnabled(action);
}

bool usrObject::isActionEnabled(const char* action, const std::nothrow_t&)
{
    return hasWorkingProfile() && isActionEnabled(action);
}

bool usrObject::operator==(const usrObject& other) const
{
    if (m_pBody == other.m_pBody)
        return true;
    return m_pBody->m_pProfile == other.m_pBody->m_pProfile &&
           static_cast<const usrObjectLoose&>(*m_pBody) == static_cast<const usrObjectLoose&>(*other.m_pBody);
}

usrObject usrObject::deepCopy(const usrObject& object)
{
    return usrObject(*object.m_pBody, object.m_pBody->m_pProfile);
}

// The attribute set, forwarded to the body.

bool usrObject::match(const attrSet& filter, SearchMode mode) const
{
    return m_pBody->match(filter, mode);
}
attribute* usrObject::attp(int index)
{
    return m_pBody->attp(index);
}
attribute* usrObject::attp(const char* name)
{
    return m_pBody->attp(name);
}
const attribute* usrObject::attpc(int index) const
{
    return m_pBody->attpc(index);
}
const attribute* usrObject::attpc(const char* name) const
{
    return m_pBody->attpc(name);
}
attribute& usrObject::attr(int index)
{
    return m_pBody->attr(index);
}
attribute& usrObject::attr(const char* name)
{
    return m_pBody->attr(name);
}
const attribute& usrObject::attrc(int index) const
{
    return m_pBody->attrc(index);
}
const attribute& usrObject::attrc(const char* name) const
{
    return m_pBody->attrc(name);
}
std::vector<const attribute*> usrObject::attributes() const
{
    return m_pBody->attributes();
}
unsigned usrObject::numOfAttrs() const
{
    return m_pBody->numOfAttrs();
}
std::string usrObject::attrName(int index) const
{
    return m_pBody->attrName(index);
}
const std::map<std::string, int>& usrObject::getNames() const
{
    return m_pBody->getNames();
}
std::vector<attribute*> usrObject::getAttrs() const
{
    return m_pBody->getAttrs();
}
bool usrObject::attrExists(const char* name) const
{
    return m_pBody->attrExists(name);
}

} // namespace kanagom
