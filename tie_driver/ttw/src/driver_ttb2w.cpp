#include "tie_driver/ttw/driver_ttb2w.h"

#include "common/exception.h"
#include "common/filedriver/file_op.h"
#include "common/filedriver/file_path.h"
#include "common/log_file.h"
#include "common/unicode.h"
#include "tie_base/tie_error.h"
#include "tie_driver/ttw/relation_ttb2w.h"

namespace tie_engine {

namespace {

constexpr char kUnit[] = "..\\..\\tie_driver\\ttw\\src\\driver_ttb2w";

} // namespace

driverTtb2W::driverTtb2W(const std::wstring& folder, bool discover) : m_folder(folder), m_discover(discover) {}

driverTtb2W::~driverTtb2W() { shutdown(); }

std::string driverTtb2W::name() const { return "ttb2w"; }

void driverTtb2W::setup(tie::base*)
{
    if (!m_discover)
        return;
    const filedriver::FilePath directory = filedriver::FilePath(m_folder).completeDirectoryName();
    for (const filedriver::FilePath& file : filedriver::FileOp::findFile(directory, L"*.ttw", false)) {
        const std::wstring path = directory + file;
        // One damaged or doubled file must not keep the folder's other tables from loading.
        try {
            createRelation(path);
        } catch (const velm::exception& ex) {
            g_log.warning(false, L"driverTtb2W::setup skips table file '%ls': %ls", path.c_str(),
                          velm::unicode::fromUtf8(ex.what()).c_str());
        }
    }
}

void driverTtb2W::freshAir() {}

void driverTtb2W::shutdown() { m_relations.clear(); }

relation* driverTtb2W::createRelation(const std::string& name, const std::vector<tie::attrInfo>& columns,
                                      const wchar_t*)
{
    if (m_relations.count(name) != 0)
        TIE_THROW(kUnit, tie::tieError("driverTtb2W::createRelation relation %s already exists.", name.c_str()));
    auto created = std::make_unique<relationTtb2W>(this, columns, m_folder, name);
    relation* result = created.get();
    m_relations.emplace(name, std::move(created));
    return result;
}

relation* driverTtb2W::createRelation(const std::wstring& path)
{
    const std::string name = relationTtb2W::nameFromFileName(path);
    if (m_relations.count(name) != 0)
        TIE_THROW(kUnit, tie::tieError("driverTtb2W::createRelation relation filename %ls already exists.", path.c_str()));
    auto opened = std::make_unique<relationTtb2W>(this, path);
    relation* result = opened.get();
    m_relations.emplace(name, std::move(opened));
    return result;
}

void driverTtb2W::dropRelation(const std::string& name) { m_relations.erase(name); }

relation* driverTtb2W::relationByName(const std::string& name) const
{
    const auto found = m_relations.find(name);
    return found == m_relations.end() ? nullptr : found->second.get();
}

const std::wstring& driverTtb2W::folder() const { return m_folder; }

} // namespace tie_engine
