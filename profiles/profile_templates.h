#pragma once

// The templates that turn a user-entity profile P into the profile of a subsystem's own objects.
// Header-only: the registry and the style tables they reach stay in dllRovenna.
//
// TubedProfile stores every object it creates in the tube it was made on, shows the profile's
// attribute names in the owner's translation context, and saves and loads the profile's objects
// through the tube's saving storage ("whole", a kanagom::wholeSerialise). While it loads, the
// storage itself inserts the objects it reads, so creation inserts nothing, and the map entities
// are made at once at the end. UfoProfile also tells the owner, through
// its signals userObjectChanged and userObjectsChanged, when objects are created (not while
// loading), destroyed or deleted all at once; a delete-all tells once, at the end of the
// outermost call, and its objects' destruction tells nothing.
//
// Owner is a Qt class with a static tr; for UfoProfile also with the signals
//   userObjectChanged(const string& profileName, uint userObjectID, bool bAdded, bool bDeleted)
//   userObjectsChanged(UserEntityCoreProfile* pProfile)

#include "common/exception.h"
#include "common/transcoder.h"
#include "kanagom/tube.h"
#include "kanagom/usr_object.h"
#include "kanagom/whole_serialise.h"
#include "profiles/user_entity_core_profile.h"

#include <QString>

#include <exception>
#include <string>

template <typename P, typename Owner> class TubedProfile : public P {
public:
    TubedProfile(Owner* owner, kanagom::tube* base, HighlightsProfile* highlights)
        : P(base, highlights), m_owner(owner), m_tube(base)
    {
        for (int i = 0; i < this->numOfAttrs(); ++i) {
            const std::wstring& userName = this->attrUserName(i);
            if (userName.empty())
                continue;
            const QString localised = Owner::tr(velm::Transcoder::codepage(userName).c_str());
            this->attrLocaliseName(i, localised.toStdWString().c_str());
        }
    }
    TubedProfile(const TubedProfile&) = delete;
    TubedProfile& operator=(const TubedProfile&) = delete;

    // The objects go with their profile, without telling anyone.
    ~TubedProfile() override { UserEntityCoreProfile::deleteAllUserObjects(); }

    bool actionCreate(kanagom::usrObject& object) override
    {
        if (!P::actionCreate(object))
            return false;
        if (m_tube && !m_loading)
            m_tube->insert(object);
        return true;
    }

    // Writes the profile's objects into the folder; false without a saving storage, or when the
    // save fails (reported by the catch convention).
    bool save(const std::wstring& folder)
    {
        kanagom::wholeSerialise* storage = serialiser();
        if (!storage)
            return false;
        try {
            storage->save(this, folder);
            return true;
        } catch (std::exception& ex) {
            VELM_REPORT_CAUGHT("std::exception& ex", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
        return false;
    }

    // Adds the objects saved in the folder; false without a saving storage, without a saved table,
    // or when the load fails (reported). The map entities are held back meanwhile and made at the
    // end, whatever the outcome.
    bool load(const std::wstring& folder)
    {
        kanagom::wholeSerialise* storage = serialiser();
        if (!storage)
            return false;
        this->blockMapEffector();
        m_loading = true;
        bool loaded = false;
        try {
            loaded = storage->load(this, folder);
        } catch (std::exception& ex) {
            VELM_REPORT_CAUGHT("std::exception& ex", ex);
        } catch (...) {
            VELM_REPORT_UNHANDLED();
        }
        m_loading = false;
        this->unblockMapEffector();
        return loaded;
    }

    bool loading() const { return m_loading; }

protected:
    kanagom::wholeSerialise* serialiser() const
    {
        return m_tube ? dynamic_cast<kanagom::wholeSerialise*>(m_tube->eff("whole")) : nullptr;
    }

    Owner* m_owner;
    kanagom::tube* m_tube;
    bool m_loading = false;
};

template <typename P, typename Owner> class UfoProfile : public TubedProfile<P, Owner> {
public:
    // An owner that wants no notices passes false.
    UfoProfile(Owner* owner, kanagom::tube* base, HighlightsProfile* highlights, bool notify = true)
        : TubedProfile<P, Owner>(owner, base, highlights), m_deleteAllDepth(notify ? 0 : 1)
    {
    }

    // Tells the owner once, before the objects are erased.
    ~UfoProfile() override
    {
        if (m_deleteAllDepth == 0)
            this->m_owner->userObjectsChanged(this);
    }

    bool actionCreate(kanagom::usrObject& object) override
    {
        if (!P::actionCreate(object))
            return false;
        if (this->m_loading)
            return true;
        if (this->m_tube)
            this->m_tube->insert(object);
        if (m_deleteAllDepth == 0)
            this->m_owner->userObjectChanged(this->name(), user_entity::read(&object, "_id", 0u), true, false);
        return true;
    }

    bool actionDestroy(kanagom::usrObject& object) override
    {
        const unsigned id = user_entity::read(&object, "_id", 0u);
        if (!P::actionDestroy(object))
            return false;
        if (m_deleteAllDepth == 0)
            this->m_owner->userObjectChanged(this->name(), id, false, true);
        return true;
    }

    void deleteAllUserObjects() override
    {
        const bool outermost = m_deleteAllDepth == 0;
        ++m_deleteAllDepth;
        try {
            UserEntityCoreProfile::deleteAllUserObjects();
        } catch (...) {
            --m_deleteAllDepth;
            throw;
        }
        --m_deleteAllDepth;
        if (outermost)
            this->m_owner->userObjectsChanged(this);
    }

private:
    int m_deleteAllDepth;
};
