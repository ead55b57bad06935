#include "widgets/qex_layer_browser.h"

#include "beacon/r_operator.h"
#include "common/unicode.h"
#include "common/number.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

// A cursor over the categories that also reads their attributes: atlases write a category's id
// and name as child elements ("num_id", "name") or as attributes ("id", "name").
class CategoryCursor : public beacon::ROperator {
public:
    using beacon::ROperator::ROperator;

    std::wstring attribute(const wchar_t* name) const
    {
        for (int i = 0; i < m_node.nAttribute(); ++i)
            if (std::wstring_view(m_node.getAttributeName(i)) == name)
                return m_node.getAttributeValue(i);
        return {};
    }
};

} // namespace

QExLayerBrowser::QExLayerBrowser(QWidget* parent) : QListWidget(parent) {}

void QExLayerBrowser::fill(beacon::Doc* document, bool checked)
{
    CategoryCursor category(document, L"/grinder/ordered_categories/category");
    if (!category.isValid())
        return;
    do {
        std::wstring wideName = category.read(L"name", std::nothrow);
        if (wideName.empty())
            wideName = category.attribute(L"name");
        const std::wstring idAttribute = category.attribute(L"id");
        // Without either form of id the reader's exception ends the fill.
        const int id = idAttribute.empty() || category.pathExist(L"num_id") ? category.read(L"num_id", int())
                                                                             : velm::WNumber::toInt(idAttribute);
        // Category names are looked up as the 8-bit texts the translations were made from.
        const std::string name = velm::unicode::toUtf8(wideName);
        auto* item = new QListWidgetItem(QCoreApplication::translate("DbsCore", name.c_str()));
        item->setData(Qt::UserRole, id);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        addItem(item);
    } while (category.next());
}

std::string QExLayerBrowser::idsExcept(Qt::CheckState state) const
{
    std::string ids;
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* it = item(row);
        if (it->checkState() == state)
            continue;
        if (!ids.empty())
            ids += ',';
        ids += std::to_string(it->data(Qt::UserRole).toInt());
    }
    return ids;
}

std::string QExLayerBrowser::checked() const
{
    return idsExcept(Qt::Unchecked);
}

std::string QExLayerBrowser::unchecked() const
{
    return idsExcept(Qt::Checked);
}

void QExLayerBrowser::setListed(const std::string& ids, Qt::CheckState from, Qt::CheckState to)
{
    std::vector<unsigned> listed;
    std::size_t start = 0;
    while (start <= ids.size()) {
        const std::size_t end = std::min(ids.find(',', start), ids.size());
        unsigned id = 0;
        const char* first = ids.data() + start;
        if (std::from_chars(first, ids.data() + end, id).ec == std::errc())
            listed.push_back(id);
        start = end + 1;
    }
    std::sort(listed.begin(), listed.end());
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* it = item(row);
        if (it->checkState() == from &&
            std::binary_search(listed.begin(), listed.end(), it->data(Qt::UserRole).toUInt()))
            it->setCheckState(to);
    }
}

void QExLayerBrowser::setChecked(const std::string& ids)
{
    setListed(ids, Qt::Unchecked, Qt::Checked);
}

void QExLayerBrowser::setUnchecked(const std::string& ids)
{
    setListed(ids, Qt::Checked, Qt::Unchecked);
}

QExLayerSelector::QExLayerSelector(QWidget* parent, bool modal, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    setModal(modal);
    connect(m_buttonCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_buttonOK, &QPushButton::clicked, this, &QExLayerSelector::accept);
}

void QExLayerSelector::init(beacon::Doc* document, std::string* ids)
{
    m_pIds = ids;
    m_layerBrowser->fill(document, false);
    if (ids)
        m_layerBrowser->setChecked(*ids);
}

void QExLayerSelector::accept()
{
    if (m_pIds)
        *m_pIds = m_layerBrowser->checked();
    QDialog::accept();
}
