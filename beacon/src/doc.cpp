#include "beacon/doc.h"

#include "common/exception.h"
#include "common/platform/file.h"

#include <new>

namespace beacon {

Doc* Doc::createDoc(DocumentType type)
{
    if (type != XmlDocument)
        return nullptr;
    try {
        return new Doc();
    } catch (const std::bad_alloc& e) {
        velm::reportCaught(L"const std::bad_alloc& e", __FILE__, __LINE__, "No memory for new Doc");
        VELM_THROW(velm::exception("No memory for new Doc, %s", e.what()));
    }
}

Doc::Doc() : m_pTree(nullptr) {}

Doc::~Doc() { delete m_pTree; }

std::wstring Doc::name() const { return m_path; }

void Doc::init(const wchar_t* path, bool)
{
    m_path = path ? path : L"";
    // Leftovers of saves of this document that were killed midway.
    velm::platform::removeStaleTemporaries(m_path);
    delete m_pTree;
    m_pTree = new (std::nothrow) XPathNode(m_path.c_str(), XPathNode::FromFile);
    if (!m_pTree)
        VELM_THROW(velm::exception("Can't open file '%ls'", m_path.c_str()));
    if (!m_pTree->initialized())
        VELM_THROW(velm::exception("Can't parse file '%ls'", m_path.c_str()));
}

void Doc::create(const wchar_t* rootName)
{
    if (!m_path.empty() || m_pTree)
        VELM_THROW(velm::exception("Doc already inited."));
    m_pTree = new (std::nothrow) XPathNode(rootName, XPathNode::NewDocument);
    if (!m_pTree)
        VELM_THROW(velm::exception("Can't open file '%ls'", rootName ? rootName : L""));
}

void Doc::save()
{
    if (m_pTree && !m_pTree->saveDocument(m_path.c_str(), m_private ? 0600 : -1))
        VELM_THROW(velm::exception("Can't save file '%ls'.", m_path.c_str()));
}

void Doc::save(const wchar_t* path)
{
    if (!m_pTree || !path)
        return;
    m_path = path;
    if (!m_pTree->saveDocument(m_path.c_str(), m_private ? 0600 : -1))
        VELM_THROW(velm::exception("Can't save file."));
}

void Doc::clean()
{
    delete m_pTree;
    m_pTree = nullptr;
    m_path.clear();
}

XPathNode Doc::implementation() const { return m_pTree ? *m_pTree : XPathNode(); }

} // namespace beacon
