/*
 * Turns map ids into texts, either to show them in a bubble or to answer other subsystems before
 * their signal emission returns. Ids on the user sheet are resolved through the object store;
 * other ids go through the converter to a database row, whose texts come from the name lookup. The
 * lookups and the converter work only after xmlDocumentsChanged() has found a map document, a base
 * and its configuration. The Unguarded methods do the naming and may throw, and the slots around
 * them turn an exception into a "nothing found" answer. For a bubble, invoke() fills m_entities
 * with three strings per entity, and entityInfo() reads them back by index.
 */
#include "infobubble/tos_sys.h"

#include "bss/an_application.h"
#include "beacon/r_operator.h"
#include "common/data_version.h"
#include "common/exception.h"
#include "infobubble/tos_bubble.h"
#include "infobubble/tos_settings.h"
#include "kanagom/profile.h"
#include "kanagom/usr_object.h"
#include "magma/find_processor.h"
#include "magma/mpv_entities.h"
#include "profiles/user_entity_core_profile.h"
#include "ptolemaios/meat_holder.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPixmap>
#include <QWhatsThis>

#include <cstring>

extern "C" {

bss::ASubsystem* createSys(const char* id, bss::AnApplication* application)
{
    // An id other than "TOSSYS" gives null. The caller owns the returned object and ends it with
    // destroySys(), so that it is deleted by the library that made it.
    if (id == nullptr || application == nullptr || std::strcmp(id, "TOSSYS") != 0)
        return nullptr;
    return new tos::TosSys(*application);
}

void destroySys(bss::ASubsystem* subsystem)
{
    delete subsystem;
}
}

namespace tos {

namespace {

// Database rows of this sheet index are no rows.
constexpr std::uint16_t kNoSheet = 0xFFFF;
// Row categories of the map database are below this one.
constexpr std::uint16_t kFirstOtherCategory = 256;
// Category whose type text is shown untranslated.
constexpr std::uint16_t kUntranslatedTypeCategory = 10;
// Flag of the entity's second byte under which the description is shown.
constexpr std::uint8_t kDescriptionFlag = 0x10;

QString wide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// The text itself is the key: Qt returns it unchanged when no translation is loaded, so an
// untranslated name is still shown.
QString translated(const char* context, const std::wstring& text)
{
    const QByteArray key = wide(text).toUtf8();
    return QCoreApplication::translate(context, key.constData());
}

bool isUserSheet(std::uint16_t sheet)
{
    // The index of the user sheet is looked up on the first call only and then kept for the whole
    // run.
    static const std::uint16_t user = velm::atlasID2Index("user");
    return sheet == user;
}

// An attribute's value as the bubble and the field lists show it: unsigned and signed numbers in
// decimal, wide texts as they are; any other type gives nothing.
bool valueText(const kanagom::usrObject& object, const std::string& attribute, QString& text)
{
    // Cleared before anything can fail, because callers reuse one string for many attributes and
    // fieldsUnguarded() ignores the result. Otherwise a missing attribute would show the value of
    // the one before it.
    text.clear();
    const kanagom::attribute* value = object.attpc(attribute.c_str());
    if (value == nullptr)
        return false;
    switch (value->type()) {
    case kanagom::atUint:
        text = QString::number(value->value(0u));
        return true;
    case kanagom::atInt:
        text = QString::number(value->value(0));
        return true;
    case kanagom::atWstring:
        text = wide(value->value(L""));
        return true;
    default:
        return false;
    }
}

} // namespace

TosSys::TosSys(bss::AnApplication& application) : bss::ASubsystem(application), m_naText(tr("(N/A)")) {}

TosSys::~TosSys()
{
    // The bubble keeps a pointer to this subsystem, so it goes before the members it reads from.
    deleteBubble();
    freeNaming();
}

void TosSys::init()
{
    bss::ASubsystem::init();
    // The pointer is passed by reference and filled in by whoever is connected. If nobody answers
    // it stays null, and fullIds() then finds nothing.
    emit cbkSynchroniseData(m_pMeatHolder);
}

void TosSys::free()
{
    deleteBubble();
    bss::ASubsystem::free();
    freeNaming();
}

void TosSys::tieBaseShutDown()
{
    free();
}

void TosSys::freeNaming()
{
    m_nameLookup.free();
    m_infoLookup.free();
    m_convert.free();
}

// The order of the two blocks matters. When the first and second flags are both set, free()
// empties the lookups in the first block and the second block sets them up again, because it also
// runs on acmChanged. The other way round, the new lookups would be freed at once.
void TosSys::xmlDocumentsChanged(bool acmChanged, bool sfsChanged, bool mapChanged)
{
    if (sfsChanged && sfsDoc() != nullptr) {
        const beacon::ROperator settings(sfsDoc(), nullptr);
        // Only the exact text "yes" switches a trigger on; any other value switches it off.
        m_overTrigger = settings.read(L"/TOS/overTrigger", std::nothrow) == L"yes";
        if (acmChanged)
            free();
        m_clickTrigger = settings.read(L"/TOS/clickTrigger", std::nothrow) == L"yes";
    }
    if (mapChanged || acmChanged) {
        // All three are needed for naming. If one is missing the lookups are released, so that no
        // names are given from a map that is no longer there.
        if (mapDoc() != nullptr && app().base() != nullptr && app().dbsConfig() != nullptr) {
            m_nameLookup.init(app().base(), *app().dbsConfig(), L"L");
            m_infoLookup.init(app().base(), *app().dbsConfig(), L"I");
            m_convert.init(atlasComposer());
        } else {
            freeNaming();
        }
    }
}

void TosSys::getSettingsWidgets()
{
    if (sfsDoc() == nullptr)
        return;
    // Each request builds a new page, and its constructor reads the check boxes from the settings
    // document, so the page shows the state at that moment.
    emit addSettingsWidget(tr("Bubble"), QPixmap(QStringLiteral(":/images/tosSettings.png")),
                           new TosSettings(sfsDoc(), nullptr));
}

// ---------------------------------------------------------------------------------------------
// Naming

void TosSys::entityRows(const MpvIdsEx& entity, std::vector<DbsIds>& rows)
{
    // Without a converter the list stays as it was. Callers pass an empty list and take an empty
    // result as "not in the database".
    if (m_convert.isInited())
        m_convert.mpv2dbs({entity}, rows);
}

bool TosSys::rowTexts(const DbsIds& row, std::wstring& name, std::wstring& type, std::wstring& description,
                      std::wstring& alternative)
{
    return m_nameLookup.info(row, name, type, description, alternative);
}

std::wstring TosSys::categoryId(std::uint32_t category) const
{
    return m_nameLookup.id(category);
}

std::vector<std::wstring> TosSys::categoryColumns(std::uint32_t category) const
{
    return m_nameLookup.columns(category);
}

std::vector<std::wstring> TosSys::categoryNames(std::uint32_t category) const
{
    return m_nameLookup.names(category);
}

std::vector<std::wstring> TosSys::rowInfo(const DbsIds& row)
{
    return m_nameLookup.info(row);
}

bool TosSys::findUserObject(const MpvIds& entity, kanagom::usrObject& found) const
{
    return UserEntityCoreProfile::findUserObject(app().tube(), entity.m_category, entity.m_entity, found);
}

bool TosSys::fullIds(const MpvIds& ids, MpvIdsEx& full) const
{
    if (m_pMeatHolder == nullptr)
        return false;
    const magma::MpvEntity entity = m_pMeatHolder->getFind().mpvEntity(ids);
    // An entity that was not found is recognised by default ids. The cast limits the comparison to
    // the MpvIds part, and the output is written only when this test is passed.
    if (static_cast<const MpvIds&>(entity.core().ids) == MpvIds())
        return false;
    full = entity.core().ids;
    return true;
}

// Names one entity and may throw with the outputs half filled, so callers must catch. The "(N/A)"
// type tells them that nothing was found. For user objects the ids returned are the map's own
// category and entity; for database entities they are the category and row number.
void TosSys::nameUnguarded(const MpvIdsEx& ids, QString& name, QString& type, QString& description, int& idTyp,
                           int& idObj)
{
    if (isUserSheet(ids.m_sheet)) {
        kanagom::usrObject object;
        if (!findUserObject(ids, object) || object.prof() == nullptr) {
            name = type = m_naText;
            description.clear();
            return;
        }
        idTyp = ids.m_category;
        idObj = ids.m_entity;
        const kanagom::profile& profile = *object.prof();
        QString text;
        name = valueText(object, "name", text) ? text : QString();
        type = wide(profile.userName());
        QStringList values;
        // The description is made of the attribute values, without those that have no user name
        // and without "name", which is already the title. Name "Depot", height 12 and note
        // "closed" give "12;closed". An attribute with no value or of another type adds no piece.
        for (int i = 0; i < profile.numOfAttrs(); ++i) {
            if (profile.attrUserName(i).empty() || profile.attrName(i) == "name")
                continue;
            if (valueText(object, profile.attrName(i), text))
                values.append(text);
        }
        description = values.join(QLatin1Char(';'));
        return;
    }
    // Category 255 is the last one that is looked up in the database; 256 and above are answered
    // here without asking the converter.
    if (ids.m_category >= kFirstOtherCategory) {
        name = type = m_naText;
        description.clear();
        return;
    }
    std::vector<DbsIds> rows;
    entityRows(ids, rows);
    // Only the first row counts, even if the converter gives several.
    if (rows.empty() || rows.front().m_sheet == kNoSheet) {
        name = type = m_naText;
        description.clear();
        idTyp = idObj = -1;
        return;
    }
    const DbsIds& row = rows.front();
    idTyp = row.m_category;
    idObj = static_cast<int>(row.m_row);
    std::wstring rowName, rowType, rowDescription, alternative;
    rowTexts(row, rowName, rowType, rowDescription, alternative);
    if (!rowName.empty()) {
        name = wide(rowName);
    } else if (!alternative.empty()) {
        // The alternative name stands in for the name and is used up.
        name = wide(alternative);
        alternative.clear();
    } else {
        name = m_naText;
    }
    // For a border area the row's own name, translated in the "Atlas" context, replaces whatever
    // was chosen above.
    if (categoryId(row.m_category) == L"border_area")
        name = translated("Atlas", rowName);
    type = ids.m_category == kUntranslatedTypeCategory ? wide(rowType) : translated("DbsCore", rowType);
    // Alternative "B7" and description "Bridge" give "B7, Bridge" if the row has its own name.
    // Without one, "B7" has become the name and was cleared above, so only "Bridge" is left.
    QString text = wide(alternative);
    if (!alternative.empty() && !rowDescription.empty())
        text += QStringLiteral(", ") + wide(rowDescription);
    else if (alternative.empty())
        text = wide(rowDescription);
    // The text is shown only if bit 0x10 is set: flags 0x30 show it, flags 0x20 leave the
    // description empty.
    description = !text.isEmpty() && (ids.m_flags & kDescriptionFlag) != 0 ? text : QString();
}

void TosSys::name(const MpvIdsEx& ids, QString& name, QString& type, QString& description, int& idTyp, int& idObj)
{
    // The call may fail after some outputs were written, so both handlers reset all five of them.
    try {
        nameUnguarded(ids, name, type, description, idTyp, idObj);
    } catch (const std::exception& ex) {
        // An answer that cannot be had is one that names nothing, never an exception through the
        // caller's emission.
        VELM_REPORT_CAUGHT("", ex);
        name = type = m_naText;
        description.clear();
        idTyp = idObj = -1;
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        name = type = m_naText;
        description.clear();
        idTyp = idObj = -1;
    }
}

void TosSys::translateMpv(MpvIdsEx mpvIds, QString& obj_name, QString& obj_type, QString& obj_desc, int& idTyp,
                          int& idObj)
{
    name(mpvIds, obj_name, obj_type, obj_desc, idTyp, idObj);
}

void TosSys::translateMpv(MpvIds mpvIds, QString& obj_name, QString& obj_type, QString& obj_desc, int& idTyp,
                          int& idObj)
{
    MpvIdsEx full;
    try {
        // Short ids are completed from the map data. If that fails, the entity is still named,
        // with zeros for the additional fields.
        if (!fullIds(mpvIds, full))
            full = MpvIdsEx(mpvIds, 0, 0);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
        full = MpvIdsEx(mpvIds, 0, 0);
    }
    name(full, obj_name, obj_type, obj_desc, idTyp, idObj);
}

// Appends to three parallel lists, where the same index means the same field. The early returns
// touch neither the lists nor the type, so the caller must clear and preset them first.
void TosSys::fieldsUnguarded(const MpvIdsEx& ids, QString& type, QStringList& names, QStringList& userNames,
                             QStringList& values, int& idTyp, int& idObj)
{
    if (isUserSheet(ids.m_sheet)) {
        kanagom::usrObject object;
        if (!findUserObject(ids, object) || object.prof() == nullptr)
            return;
        idTyp = ids.m_category;
        idObj = ids.m_entity;
        const kanagom::profile& profile = *object.prof();
        type = wide(profile.userName());
        QString text;
        for (int i = 0; i < profile.numOfAttrs(); ++i) {
            names.append(QString::fromStdString(profile.attrName(i)));
            userNames.append(wide(profile.attrUserName(i)));
            // The result is ignored on purpose of alignment: an attribute without a value still
            // adds an empty string, so the lists keep equal length. Unlike in the bubble,
            // attributes without a user name are listed too.
            valueText(object, profile.attrName(i), text);
            values.append(text);
        }
        return;
    }
    if (ids.m_category >= kFirstOtherCategory)
        return;
    std::vector<DbsIds> rows;
    entityRows(ids, rows);
    if (rows.empty() || rows.front().m_sheet == kNoSheet || !namesReady())
        return;
    const DbsIds& row = rows.front();
    idTyp = row.m_category;
    idObj = static_cast<int>(row.m_row);
    const std::wstring typeId = categoryId(row.m_category);
    type = translated("DbsCore", typeId);
    const std::vector<std::wstring> columns = categoryColumns(row.m_category);
    const std::vector<std::wstring> userColumns = categoryNames(row.m_category);
    const std::vector<std::wstring> texts = rowInfo(row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names.append(wide(columns[i]));
        userNames.append(i < userColumns.size() ? wide(userColumns[i]) : QString());
        // The first text is the category's user name, so column i has its value at i + 1. With
        // columns NAME and KIND and texts "Street", "Main St", NAME gets "Main St" and KIND, past
        // the end, gets an empty string.
        const std::wstring value = i + 1 < texts.size() ? texts[i + 1] : std::wstring();
        values.append(typeId == L"border_area" && columns[i] == L"NAME" ? translated("Atlas", value) : wide(value));
    }
}

void TosSys::translateMpv(MpvIdsEx mpvIds, QString& obj_type, QStringList& resultFieldNames,
                          QStringList& resultUserNames, QStringList& resultData, int& idTyp, int& idObj)
{
    resultFieldNames.clear();
    resultUserNames.clear();
    resultData.clear();
    // Preset because fieldsUnguarded() leaves the type alone when it finds nothing.
    obj_type = m_naText;
    try {
        fieldsUnguarded(mpvIds, obj_type, resultFieldNames, resultUserNames, resultData, idTyp, idObj);
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
        resultFieldNames.clear();
        resultUserNames.clear();
        resultData.clear();
        obj_type = m_naText;
    } catch (...) {
        VELM_REPORT_UNHANDLED();
        resultFieldNames.clear();
        resultUserNames.clear();
        resultData.clear();
        obj_type = m_naText;
    }
}

void TosSys::translateRtg(RtgIds rtgIds, QStringList& data, QStringList& ids)
{
    data.clear();
    ids.clear();
    try {
        MpvIdsEx full;
        if (!fullIds(MpvIds(1, rtgIds.m_sheet, rtgIds.m_plot, rtgIds.m_entity), full))
            return;
        std::vector<DbsIds> rows;
        entityRows(full, rows);
        if (rows.empty())
            return;
        // The texts start with the category's user name and the columns do not, so ids[i] belongs
        // to data[i + 1].
        for (const std::wstring& text : rowInfo(rows.front()))
            data.append(wide(text));
        for (const std::wstring& column : categoryColumns(rows.front().m_category))
            ids.append(wide(column));
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
        data.clear();
        ids.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Bubbles

void TosSys::entityInfo(int index, QString& name, QString& type, QString& description) const
{
    name.clear();
    type.clear();
    description.clear();
    if (index < 0 || index >= entityCount())
        return;
    // Three strings per entity: entity 2 has its name, type and description at 6, 7 and 8.
    name = m_entities[index * 3];
    type = m_entities[index * 3 + 1];
    description = m_entities[index * 3 + 2];
}

void TosSys::deleteBubble()
{
    // The parent widget may have destroyed the bubble already. The QPointer is then null and the
    // delete does nothing.
    delete m_pBubble.data();
    m_pBubble = nullptr;
}

void TosSys::bubbleDestroyed()
{
    m_pBubble = nullptr;
    m_entities.clear();
}

void TosSys::invoke(vector<MpvIdsEx> entities)
{
    // Read before the naming below, which may take a while, so that the bubble opens where the
    // mouse was when the call came.
    const QPoint cursor = QCursor::pos();
    // The old bubble has to go before the list is refilled: it reads its entries from that list,
    // and bubbleDestroyed() empties it.
    deleteBubble();
    if (entities.empty())
        return;
    m_entities.clear();
    int lastType = -1;
    int lastObject = -1;
    try {
        // An exception ends the loop, but the entities named before it are kept and shown. Only
        // neighbours are compared: ids (3,40), (3,40), (3,41), (3,40) give three entries.
        for (const MpvIdsEx& entity : entities) {
            QString name, type, description;
            int idTyp = -1;
            int idObj = -1;
            nameUnguarded(entity, name, type, description, idTyp, idObj);
            // Unnamed entities are skipped without changing the last ids, so one lying between two
            // pieces of the same object does not split it into two entries.
            if (type == m_naText)
                continue;
            // Several map pieces of one database object are one entity.
            if (!m_entities.isEmpty() && idTyp == lastType && idObj == lastObject)
                continue;
            m_entities << name << type << description;
            lastType = idTyp;
            lastObject = idObj;
        }
    } catch (const std::exception& ex) {
        VELM_REPORT_CAUGHT("", ex);
    } catch (...) {
        VELM_REPORT_UNHANDLED();
    }
    if (m_entities.isEmpty())
        return;
    openBubble(cursor);
}

void TosSys::openBubble(const QPoint& cursor)
{
    QWidget* window = nullptr;
    // The receiver fills in the window through the reference; without an answer no bubble is
    // opened.
    emit cbkGetActiveWidget(window);
    if (window == nullptr)
        return;
    // The parent owns the bubble under Qt's rules and may delete it at any time, which is why it
    // is held in a QPointer.
    QWidget* parent = window->parentWidget() != nullptr ? window->parentWidget() : window;
    m_pBubble = new TosBubble(this, parent, entityCount(), cursor);
}

void TosSys::mpvLselection(vector<MpvIdsEx> entities)
{
    // The setting is checked here and in mouseStopInfo(), not in invoke(), so a direct call with
    // entities opens a bubble whatever the settings say.
    if (m_clickTrigger)
        invoke(std::move(entities));
}

void TosSys::mouseStopInfo(MpvIdsEx entity)
{
    if (m_overTrigger)
        invoke(vector<MpvIdsEx>{entity});
}

void TosSys::viewTouched(const int* /*params*/)
{
    deleteBubble();
}

// Shows a ready-made text as a list of one entity, with the info as its description. Unlike the
// call with entities, this one obeys the click trigger. Empty info still closes the old bubble.
void TosSys::invoke(QString type, QString info)
{
    const QPoint cursor = QCursor::pos();
    deleteBubble();
    if (info.isEmpty() || !m_clickTrigger)
        return;
    m_entities = QStringList{tr("User object"), type, info};
    openBubble(cursor);
}

void TosSys::invoke(QString richtext, QPoint pos)
{
    QWhatsThis::showText(pos, richtext);
    showStatusBarMessage(richtext, QString(), -1);
}

void TosSys::invoke(QString richtext)
{
    // Shows the text at the origin of the global screen coordinates.
    invoke(richtext, QPoint(0, 0));
}

} // namespace tos
